#!/usr/bin/env bash
# Starts the stand-alone program where it has no display (DISPLAY unset, as over ssh without X
# forwarding, or naming a server that is not there) and checks that it says it needs one and how to
# get one, and ends with status 1 before it opens an audio device or writes its settings.
#
#   app_no_display_test.sh APP
set -u
app="$1"
failures=0

fail()
{
    echo "FAIL ($case): $*"
    failures=$((failures + 1))
}

for case in "DISPLAY unset" "DISPLAY=:99999"; do
    # JUCE falls back to display :0 when DISPLAY is unset; where a server answers there the app has
    # a display after all.
    if [ "$case" = "DISPLAY unset" ] && [ -e /tmp/.X11-unix/X0 ]; then
        echo "skipped ($case): an X server listens on :0"
        continue
    fi

    home="$(mktemp -d)"
    if [ "$case" = "DISPLAY unset" ]; then
        output="$(env -u DISPLAY HOME="$home" timeout 30 "$app" 2>&1)"
    else
        output="$(env DISPLAY="${case#DISPLAY=}" HOME="$home" timeout 30 "$app" 2>&1)"
    fi
    status=$?
    settings="$(find "$home" -name '*.settings')"
    rm -rf "$home"

    echo "--- $case: status $status"
    echo "$output"

    [ $status -eq 1 ] || fail "exit status $status, not 1"
    grep -q "needs a display" <<<"$output" || fail "no message that a display is needed"
    # The command it offers starts this very program.
    named="$(sed -n 's/^ *xvfb-run -a "\(.*\)"$/\1/p' <<<"$output")"
    [ -n "$named" ] && [ "$named" -ef "$app" ] || fail "no xvfb-run line naming the app"
    grep -q "ssh -X" <<<"$output" || fail "no mention of ssh -X"
    # The JACK library prints these while JUCE scans the audio devices.
    grep -q "jack server\|Cannot connect to server" <<<"$output" && fail "the audio devices were scanned first"
    [ -z "$settings" ] || fail "the app wrote its settings ($settings)"
done

[ $failures -eq 0 ]
