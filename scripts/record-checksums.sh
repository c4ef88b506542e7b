#!/usr/bin/env bash
# Re-records the two stored output tables, tests/data/output-checksums.txt and
# tests/data/host-driven-checksums.txt, after a change that is meant to alter the output.
#
# Builds qm_tests first (configuring build/ if it is not configured yet), so the tables always come
# from the current code. Both printing runs must pass every test they list and print a table before
# anything is written; each table is then written beside the real one and moved over it, so a stored
# table is never left empty or half-written, whatever fails. On any failure both tables stay as they
# were and the exit status is non-zero.
#
# Environment:
#   QM_BUILD_DIR      the build tree to build qm_tests in (default: build)
#   QM_CHECKSUM_DIR   where the tables are written (default: tests/data)
#   QM_TESTS_PROGRAM  a test program to run instead of building one (used by the script's own test)
set -euo pipefail

# Paths given in the environment are the caller's, before the move to the repository.
fromCaller()
{
    if [ -n "$1" ]; then realpath -m -- "$1"; fi
}
buildDir="$(fromCaller "${QM_BUILD_DIR:-}")"
tableDir="$(fromCaller "${QM_CHECKSUM_DIR:-}")"
program="$(fromCaller "${QM_TESTS_PROGRAM:-}")"

cd "$(dirname "$0")/.."
buildDir="${buildDir:-build}"
tableDir="${tableDir:-tests/data}"

refuse()
{
    echo "record-checksums: $*" >&2
    echo "record-checksums: the stored tables are unchanged" >&2
    exit 1
}

[ -d "$tableDir" ] || refuse "no table directory $tableDir"

if [ -z "$program" ]; then
    command -v cmake >/dev/null || refuse "cmake is not installed (bash .ci/install-deps installs everything the build needs)"
    if [ ! -f "$buildDir/CMakeCache.txt" ]; then
        cmake -S . -B "$buildDir" -DCMAKE_BUILD_TYPE=Release \
            || refuse "could not configure $buildDir (bash .ci/install-deps installs everything the build needs)"
    fi
    cmake --build "$buildDir" -j"$(nproc)" --target qm_tests || refuse "could not build qm_tests in $buildDir"
    program="$buildDir/tests/qm_tests"
fi
[ -x "$program" ] || refuse "no test program at $program"

work="$(mktemp -d)"
staged=()
cleanUp()
{
    rm -rf "$work"
    # A table staged beside a real one but never moved over it.
    for file in "${staged[@]+"${staged[@]}"}"; do rm -f "$file"; done
}
trap cleanUp EXIT

# Runs the tests matching a filter in printing mode and leaves their table in $work/<table>, or
# refuses: the run must exit 0 and pass every test the filter lists, none skipped; the table must
# hold at least one entry besides the maths library's fingerprint, every line a name and a hex value,
# and entries for every configuration the tests are instantiated with ("Test/Defaults" lists
# Defaults, whose entries are "Defaults/...").
record()
{
    local filter="$1" table="$2"
    local listing listed passed output="$work/$table.log"

    listing="$("$program" --gtest_list_tests --gtest_filter="$filter" || true)"
    listed="$(grep -c '^  ' <<<"$listing" || true)"
    [ "$listed" -gt 0 ] || refuse "$program lists no test matching $filter"

    if ! QM_PRINT_CHECKSUMS=1 "$program" --gtest_filter="$filter" >"$output" 2>&1; then
        tail -n 20 "$output" >&2
        refuse "the run of $filter failed"
    fi

    passed="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p' "$output")"
    if [ "${passed:-0}" != "$listed" ] || grep -q '^\[  SKIPPED \]\|^\[  FAILED  \]' "$output"; then
        tail -n 20 "$output" >&2
        refuse "the run of $filter passed ${passed:-0} of its $listed tests"
    fi

    sed -n 's/^checksum //p' "$output" >"$work/$table"
    if grep -qv '^[^ ]\{1,\} [0-9a-f]\{1,16\}$' "$work/$table" \
        || [ "$(grep -cv '^maths-library ' "$work/$table" || true)" -eq 0 ]; then
        refuse "the run of $filter printed no complete table"
    fi
    if [ -n "$(cut -d' ' -f1 "$work/$table" | sort | uniq -d)" ]; then
        refuse "the run of $filter printed an entry twice"
    fi
    for configuration in $(sed -n 's|^  [^ /]*/\([^ ]*\).*|\1|p' <<<"$listing"); do
        grep -q "^$configuration/" "$work/$table" || refuse "the run of $filter printed nothing for $configuration"
    done
}

record '*OutputChecksum*' output-checksums.txt
record 'HostDriven*' host-driven-checksums.txt

# Both runs are complete: stage each table beside the real one (the same file system, so the move
# is a rename), then move them into place.
tables=(output-checksums.txt host-driven-checksums.txt)
for table in "${tables[@]}"; do
    stage="$(mktemp "$tableDir/.$table.XXXXXX")"
    staged+=("$stage")
    cp "$work/$table" "$stage"
    chmod 644 "$stage"
done
for i in "${!tables[@]}"; do
    mv -f "${staged[$i]}" "$tableDir/${tables[$i]}"
done
staged=()

for table in "${tables[@]}"; do
    echo "record-checksums: $(wc -l <"$tableDir/$table") lines in $tableDir/$table"
done
