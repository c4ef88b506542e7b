#!/usr/bin/env bash
# Starts the stand-alone program on a virtual screen of the given size and checks that its whole
# window (title bar, the input-muted notice and the editor) lies on the screen: on a first start,
# and on a start that restores a window position saved with the top of the window above the screen,
# as a build that opened too tall for such a screen left it behind. On the first start it then drags
# the editor's corner with the mouse (xdotool): a little and far out, in, and far out again, and
# checks that the window stays on the screen after every drag and that the corner shrinks it and
# grows it back.
#
#   app_window_test.sh APP WIDTHxHEIGHT
set -u

# The window's "width height x y" once it has settled (the same on two looks in a row), or nothing.
settled_geometry()
{
    local previous="" geometry="" id
    for _ in $(seq 100); do
        sleep 0.2
        kill -0 "$pid" 2>/dev/null || return 1
        id="$(xwininfo -root -tree 2>/dev/null | grep '"Quendal Marn": (' | head -n1 | awk '{ print $1 }')"
        [ -n "$id" ] || continue
        geometry="$(xwininfo -id "$id" 2>/dev/null | awk '
            /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
            /Width:/ { w = $NF } /Height:/ { h = $NF } /Map State:/ { state = $NF }
            END { if (state == "IsViewable") print w, h, x, y }')"
        if [ -n "$geometry" ] && [ "$geometry" = "$previous" ]; then
            echo "$geometry"
            return 0
        fi
        previous="$geometry"
    done
    return 1
}

# Presses the editor's corner resizer, 12 pixels inside the window's bottom-right corner (past its
# 4-pixel border), moves the mouse by DX, DY in ten steps and lets go. The pointer stops at the
# screen's edge, as a hand's would.
drag_corner()
{
    local width="$1" height="$2" x="$3" y="$4" dx="$5" dy="$6" step
    local from_x=$((x + width - 12)) from_y=$((y + height - 12))
    xdotool mousemove -- "$from_x" "$from_y" && sleep 0.2 && xdotool mousedown 1 && sleep 0.2 || return 1
    for step in $(seq 10); do
        xdotool mousemove -- $((from_x + dx * step / 10)) $((from_y + dy * step / 10)) || return 1
        sleep 0.05
    done
    sleep 0.2
    xdotool mouseup 1
}

# One start of the app on the virtual screen: prints the window's "width height x y" once it has
# settled, then again after each corner drag "DX,DY" given, or says why it cannot.
if [ "${1:-}" = "--one-start" ]; then
    app="$2"
    shift 2
    "$app" >"$HOME/app.log" 2>&1 &
    pid=$!
    status=0
    if geometry="$(settled_geometry)"; then
        echo "$geometry"
        for drag in "$@"; do
            # shellcheck disable=SC2086
            if ! drag_corner $geometry "${drag%,*}" "${drag#*,}"; then
                echo "xdotool could not drag the corner" >&2
                status=1
                break
            fi
            if ! geometry="$(settled_geometry)"; then
                echo "the window did not settle after the drag $drag" >&2
                status=1
                break
            fi
            echo "$geometry"
        done
    else
        echo "the app showed no settled window within 20 s; its log:" >&2
        cat "$HOME/app.log" >&2
        status=1
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit $status
fi

app="$1"
screen="$2"
screen_width="${screen%x*}"
screen_height="${screen#*x}"

if ! command -v xdotool >/dev/null; then
    echo "xdotool is missing; bash .ci/install-deps installs it"
    exit 1
fi

# The corner drags of the first start, and what each is called.
drags=("40,0" "3000,3000" "-200,-200" "3000,3000")
drag_names=("40 px right" "far out" "200 px in" "far out again")

failures=0
fail()
{
    echo "$*"
    failures=$((failures + 1))
}

# Says where the window is, and fails unless all of it lies on the screen.
check_on_screen()
{
    local what="$1" width="$2" height="$3" x="$4" y="$5"
    local where="${width} x ${height} at (${x}, ${y}) on ${screen_width} x ${screen_height}"
    if [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le "$screen_width" ] \
        && [ $((y + height)) -le "$screen_height" ]; then
        echo "$what: window $where, on the screen"
    else
        fail "$what: window $where reaches off the screen"
    fi
}

for start in "first start" "saved position above the screen"; do
    home="$(mktemp -d)"
    mkdir -p "$home/.config"
    starts_drags=()
    if [ "$start" = "first start" ]; then
        starts_drags=("${drags[@]}")
    else
        cat >"$home/.config/Quendal Marn.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="windowX" val="282"/>
  <VALUE name="windowY" val="-140"/>
</PROPERTIES>
EOF
    fi

    geometries="$(HOME="$home" xvfb-run -a -s "-screen 0 ${screen}x24" "$0" --one-start "$app" "${starts_drags[@]}")"
    status=$?
    rm -rf "$home"
    mapfile -t lines <<<"$geometries"
    if [ $status -ne 0 ] || [ "${#lines[@]}" -ne $((${#starts_drags[@]} + 1)) ]; then
        fail "$start: no window, or not after every drag"
        continue
    fi

    # shellcheck disable=SC2086
    check_on_screen "$start" ${lines[0]}
    for i in "${!starts_drags[@]}"; do
        # shellcheck disable=SC2086
        check_on_screen "$start, corner dragged ${drag_names[$i]}" ${lines[$((i + 1))]}
    done

    if [ "${#starts_drags[@]}" -gt 0 ]; then
        read -r out_width out_height out_x out_y <<<"${lines[2]}"
        read -r in_width in_height in_x in_y <<<"${lines[3]}"
        if [ "$in_width" -ge "$out_width" ] || [ "$in_height" -ge "$out_height" ] \
            || [ "$in_x $in_y" != "$out_x $out_y" ]; then
            fail "$start: dragged in, the window went from ${lines[2]} to ${lines[3]} (width height x y): it did not shrink in place"
        fi
        [ "${lines[4]}" = "${lines[2]}" ] \
            || fail "$start: dragged out again, the window is ${lines[4]}, not ${lines[2]} as before (width height x y)"
    fi
done

[ $failures -eq 0 ]
