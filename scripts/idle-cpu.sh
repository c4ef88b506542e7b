#!/usr/bin/env bash
# Measures what the stand-alone app costs while its editor is open and nobody touches it: the CPU
# time (user + system, from /proc/<pid>/stat) that the app process uses over a fixed window, as a
# percentage of one core, under a virtual display big enough for the editor's 800 x 990 design size.
#
#   scripts/idle-cpu.sh [--audio [--silent-input]] [--seconds N] [--runs N] [--app PATH]
#
# With --runs the same app is measured over several windows in a row and the median is reported
# as well; on a busy machine single windows scatter by a percentage point or more.
# Without --audio the app has no audio device at all, as on a machine without a sound card.
# With --audio a JACK server on its dummy backend (no hardware needed) runs the app's audio
# callback at real-time pace, and a sine client feeds the app's input, so the processor, the
# oscilloscope and the spectrum view all see a live, moving signal while the controls stay idle;
# --silent-input leaves the input at the dummy backend's silence instead.
set -euo pipefail
cd "$(dirname "$0")/.."

audio=0
sine=1
seconds=20
runs=1
warmup=5
app="build/plugin/QuendalMarn_artefacts/Release/Standalone/Quendal Marn"

while [ $# -gt 0 ]; do
    case "$1" in
        --audio) audio=1 ;;
        --silent-input) sine=0 ;;
        --seconds) seconds="$2"; shift ;;
        --runs) runs="$2"; shift ;;
        --app) app="$2"; shift ;;
        *) echo "usage: $0 [--audio [--silent-input]] [--seconds N] [--runs N] [--app PATH]" >&2; exit 2 ;;
    esac
    shift
done

if [ ! -x "$app" ]; then
    echo "no stand-alone app at '$app'; build it first (cmake --build build --target QuendalMarn_Standalone)" >&2
    exit 1
fi

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xwininfo >/dev/null || need+=(x11-utils)
if [ "$audio" -eq 1 ]; then
    command -v jackd >/dev/null || need+=(jackd2)
fi
if [ "${#need[@]}" -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

work="$(mktemp -d)"
pids=()
cleanup()
{
    # Newest first, so the app leaves its JACK server before the server goes.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null || true
        wait "${pids[$i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A home of its own: the app reads and writes its settings there, and JACK keeps its sockets there.
export HOME="$work/home"
mkdir -p "$HOME/.config"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="qm-idle-$$"

display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

# Taller than the editor plus the window's title and notification bars, so nothing shrinks it.
Xvfb "$display" -screen 0 1280x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

settings="$HOME/.config/Quendal Marn.settings"
if [ "$audio" -eq 1 ]; then
    jackd --no-realtime -d dummy -r 48000 -p 512 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
    pids+=($!)
    jack_wait -w -t 10 >/dev/null

    # The app opens JACK instead of ALSA and keeps its input live (it mutes it by default).
    cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF
fi

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

if [ "$audio" -eq 1 ] && [ "$sine" -eq 1 ]; then
    jack_simple_client >"$work/sine.log" 2>&1 &
    pids+=($!)

    # Wait for the app's ports, then feed the sine into its input.
    app_inputs=()
    for _ in $(seq 100); do
        mapfile -t app_inputs < <(jack_lsp -p 2>/dev/null | paste - - | grep -v "^system:\|^jack_simple_client:" \
                                   | grep "input" | cut -f1)
        [ "${#app_inputs[@]}" -gt 0 ] && break
        sleep 0.1
    done
    if [ "${#app_inputs[@]}" -eq 0 ]; then
        echo "the app opened no JACK input; its log:" >&2
        cat "$work/app.log" >&2
        exit 1
    fi
    for port in "${app_inputs[@]}"; do
        jack_connect jack_simple_client:output1 "$port" 2>/dev/null || true
    done
fi

sleep "$warmup"
if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "the app exited early; its log:" >&2
    cat "$work/app.log" >&2
    exit 1
fi

window="$(xwininfo -root -tree | grep -i '"Quendal Marn"' | head -n1 || true)"
if [ "$audio" -eq 1 ]; then
    echo "JACK ports of the app:"
    jack_lsp -c 2>/dev/null | grep -v "^system\|^jack_simple_client" | sed 's/^/  /' || true
fi

ticks_per_second="$(getconf CLK_TCK)"
# utime and stime are fields 14 and 15 of /proc/<pid>/stat, but field 2 is the process name in
# parentheses and may itself hold spaces and parentheses ("(Quendal Marn)"): count the fields from
# the last ")" instead, where field 3 (the state) is the first.
cpu_ticks()
{
    local stat rest
    stat="$(cat "/proc/$1/stat")"
    rest="${stat##*) }"
    awk '{ print $12 + $13 }' <<<"$rest"
}
now() { date +%s.%N; }
percent() { awk -v d="$1" -v hz="$ticks_per_second" -v t="$2" 'BEGIN { printf "%.1f", 100 * d / hz / t }'; }

echo "window: ${window:-not found}"
input="$([ "$sine" -eq 1 ] && echo "a sine" || echo "silence")"
echo "mode: $([ "$audio" -eq 1 ] && echo "audio running (JACK dummy, 48 kHz, 512 frames, $input at the input)" || echo "no audio device")"
echo "each run: ${seconds} s, after ${warmup} s of warm-up"

results=()
for ((run = 1; run <= runs; run++)); do
    app_start="$(cpu_ticks "$app_pid")"
    xvfb_start="$(cpu_ticks "$xvfb_pid")"
    t0="$(now)"
    sleep "$seconds"
    app_end="$(cpu_ticks "$app_pid")"
    xvfb_end="$(cpu_ticks "$xvfb_pid")"
    elapsed="$(awk -v a="$t0" -v b="$(now)" 'BEGIN { print b - a }')"

    result="$(percent $((app_end - app_start)) "$elapsed")"
    results+=("$result")
    echo "run $run: app $result %, Xvfb $(percent $((xvfb_end - xvfb_start)) "$elapsed") % of one core"
done

median="$(printf '%s\n' "${results[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
echo "app idle CPU: $median % of one core$([ "$runs" -gt 1 ] && echo " (median of $runs runs)")"
