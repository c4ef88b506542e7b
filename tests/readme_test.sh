#!/usr/bin/env bash
# What the README tells a newcomer, checked against the repository, the build and the code: the
# licence file it points to, every build option, the targets and scripts it names, the way it
# re-records the stored tables, the MIDI controllers the processor handles, the version, the about
# card's licence notice, the texts the stand-alone app shows, and its benchmark example, run briefly.
# Usage: readme_test.sh SOURCE_DIR BUILD_DIR QM_BENCH_PROGRAM
set -uo pipefail
source="$1"
build="$2"
bench="$3"
readme="$source/README.md"
failures=0

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mentions()
{
    grep -qF -- "$1" "$readme"
}

# Licence: the GPL-3 text itself, and the README's licence section points to it.
if [ -f "$source/LICENSE" ]; then
    head -n 2 "$source/LICENSE" | grep -q "GNU GENERAL PUBLIC LICENSE" || fail "LICENSE is not the GPL's text"
    sed -n 2p "$source/LICENSE" | grep -q "Version 3, 29 June 2007" || fail "LICENSE is not the GPL, version 3"
else
    fail "no LICENSE file"
fi
sed -n '/^## Licences/,/^## /p' "$readme" | grep -q '(LICENSE)' || fail "the licence section does not point to LICENSE"

# Every build option and cache setting of the project's CMake files.
for option in $(grep -ho '\(option\|set\)(QM_[A-Z_]* [^)]*\(CACHE\|"\)' "$source/CMakeLists.txt" "$source"/cmake/*.cmake \
                | grep -o 'QM_[A-Z_]*' | sort -u); do
    mentions "\`$option\`" || fail "build option $option is not in the README"
done

# Targets and scripts the README names exist.
targets="$(cmake --build "$build" --target help 2>/dev/null)"
for target in $(grep -o -- '--target [A-Za-z_0-9]*' "$readme" | cut -d' ' -f2 | sort -u); do
    grep -qw -- "$target" <<<"$targets" || fail "the README builds target $target, which the build does not have"
done
for script in $(grep -o 'bash [a-z./-]*\.sh\|bash \.ci/[a-z-]*' "$readme" | cut -d' ' -f2 | sort -u); do
    [ -f "$source/$script" ] || fail "the README runs $script, which does not exist"
done

# Re-recording goes through the script, never a redirect into the stored tables.
grep -q '> *tests/data/' "$readme" && fail "the README writes into tests/data with a redirect"
mentions "bash scripts/record-checksums.sh" || fail "the README does not re-record through scripts/record-checksums.sh"

# Every controller the processor handles is in the README's MIDI table.
controllers="$(sed -n '/^void TorvaneProcessor::handleMidi/,/^}/p' "$source/engine/TorvaneProcessor.cpp" \
               | grep -o 'case [0-9]*:' | grep -o '[0-9]*')"
[ -n "$controllers" ] || fail "no MIDI controllers found in handleMidi"
for number in $controllers; do
    sed -n '/^## MIDI/,/^## /p' "$readme" | grep -q "| controller $number\b" || fail "MIDI controller $number is not in the README"
done

# The version the README gives is the one the build and the about card carry.
version="$(grep -o 'VERSION [0-9.]*' "$source/plugin/CMakeLists.txt" | cut -d' ' -f2)"
mentions "This is version $version." || fail "the README does not give version $version"
grep -q "\"Version\", \"$version\"" "$source/editor/TorvaneEditor.cpp" || fail "the about card does not show version $version"

# The about card's notice gives the licence the README and LICENSE give, and reserves no rights the
# GPL hands on.
grep -q '"Made by Kestrune\.[^"]*GPL, version 3\.*"' "$source/editor/TorvaneEditor.cpp" \
    || fail "the about card's notice does not name the maker and the GPL, version 3"
grep -qi "all rights reserved" "$source/editor/TorvaneEditor.cpp" && fail "the about card says all rights are reserved"
mentions "the GPL, version 3" || fail "the README does not name the GPL, version 3"

# The stand-alone app's texts, quoted as JUCE and the JACK library print them.
juceWindow=/usr/share/juce/modules/juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h
for text in "Audio input is muted to avoid feedback loop" "Mute audio input" "Settings..."; do
    mentions "\"$text\"" || fail "the README does not quote \"$text\""
    grep -qF "\"$text\"" "$juceWindow" || fail "JUCE's stand-alone window has no text \"$text\""
done
mentions "jack server is not running or cannot be started" || fail "the README does not quote the JACK library's line"

# The benchmark: the DEBUG warning is Debian's library's own, and the README's example runs.
warning="Library was built as DEBUG. Timings may be affected."
mentions "$warning" || fail "the README does not explain the DEBUG warning"
library="$(ldd "$bench" | grep -o '/[^ ]*libbenchmark\.so[^ ]*')"
grep -qF "$warning" "$library" || fail "$library does not carry the DEBUG warning"
examples="$(grep '^    build/bench/qm_bench ' "$readme")"
[ -n "$examples" ] || fail "the README shows no qm_bench example"
while read -r _ arguments; do
    [ -n "$arguments" ] || continue
    # shellcheck disable=SC2086
    "$bench" $arguments --quick >/dev/null 2>&1 || fail "the README's example 'qm_bench $arguments' fails"
done <<<"$examples"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "README: every check passed"
