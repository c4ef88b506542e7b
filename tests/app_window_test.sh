#!/usr/bin/env bash
# Starts the stand-alone program on a virtual screen of the given size and checks that its whole
# window (title bar, the input-muted notice and the editor) lies on the screen: on a first start,
# and on a start that restores a window position saved with the top of the window above the screen,
# as a build that opened too tall for such a screen left it behind.
#
#   app_window_test.sh APP WIDTHxHEIGHT
set -u

# One start of the app on the virtual screen: prints the window's "width height x y" once it has
# settled, or says why there is none.
if [ "${1:-}" = "--one-start" ]; then
    app="$2"
    "$app" >"$HOME/app.log" 2>&1 &
    pid=$!
    previous=""
    geometry=""
    for _ in $(seq 100); do
        sleep 0.2
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "the app exited early; its log:" >&2
            cat "$HOME/app.log" >&2
            exit 1
        fi
        id="$(xwininfo -root -tree 2>/dev/null | grep '"Quendal Marn": (' | head -n1 | awk '{ print $1 }')"
        [ -n "$id" ] || continue
        geometry="$(xwininfo -id "$id" 2>/dev/null | awk '
            /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
            /Width:/ { w = $NF } /Height:/ { h = $NF } /Map State:/ { state = $NF }
            END { if (state == "IsViewable") print w, h, x, y }')"
        # The same on two looks in a row: the window has settled where the app put it.
        [ -n "$geometry" ] && [ "$geometry" = "$previous" ] && break
        previous="$geometry"
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if [ -z "$geometry" ] || [ "$geometry" != "$previous" ]; then
        echo "the app showed no settled window within 20 s" >&2
        exit 1
    fi
    echo "$geometry"
    exit 0
fi

app="$1"
screen="$2"
screen_width="${screen%x*}"
screen_height="${screen#*x}"

failures=0
for start in "first start" "saved position above the screen"; do
    home="$(mktemp -d)"
    mkdir -p "$home/.config"
    if [ "$start" = "saved position above the screen" ]; then
        cat >"$home/.config/Quendal Marn.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="windowX" val="282"/>
  <VALUE name="windowY" val="-140"/>
</PROPERTIES>
EOF
    fi

    geometry="$(HOME="$home" xvfb-run -a -s "-screen 0 ${screen}x24" "$0" --one-start "$app")"
    status=$?
    rm -rf "$home"
    if [ $status -ne 0 ]; then
        echo "$start: no window"
        failures=$((failures + 1))
        continue
    fi

    read -r width height x y <<<"$geometry"
    where="${width} x ${height} at (${x}, ${y}) on ${screen_width} x ${screen_height}"
    if [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le "$screen_width" ] \
        && [ $((y + height)) -le "$screen_height" ]; then
        echo "$start: window $where, on the screen"
    else
        echo "$start: window $where reaches off the screen"
        failures=$((failures + 1))
    fi
done

[ $failures -eq 0 ]
