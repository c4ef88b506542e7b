#!/usr/bin/env bash
# Starts the stand-alone program under a virtual display with no audio device and checks that it
# stays up for a few seconds.
set -u
app="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$0" & pid=$!
    sleep 5
    if ! kill -0 $pid 2>/dev/null; then
        wait $pid; echo "app exited early with status $?"; exit 1
    fi
    kill $pid; wait $pid 2>/dev/null
    exit 0' "$app"
