#!/usr/bin/env bash
# scripts/record-checksums.sh, run in scratch copies: with nothing built, and with test programs
# that fail, stop short, print nothing or leave out a configuration, it exits non-zero and leaves both tables byte for byte as
# they were, with nothing staged beside them; with the real test program it writes tables equal to
# the stored ones. The source tree's own tables are never written.
# Usage: record_checksums_test.sh SOURCE_DIR QM_TESTS_PROGRAM
set -uo pipefail
source="$1"
realProgram="$2"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A copy of the script and of the stored tables, nothing else: no build tree, no CMakeLists.txt.
newCopy()
{
    local copy="$scratch/$1"
    mkdir -p "$copy/scripts" "$copy/tests/data"
    cp "$source/scripts/record-checksums.sh" "$copy/scripts/"
    cp "$source/tests/data/output-checksums.txt" "$source/tests/data/host-driven-checksums.txt" "$copy/tests/data/"
    echo "$copy"
}

tablesUntouched()
{
    local copy="$1" what="$2"
    for table in output-checksums.txt host-driven-checksums.txt; do
        cmp -s "$source/tests/data/$table" "$copy/tests/data/$table" || fail "$what: $table changed"
    done
    [ "$(ls -A "$copy/tests/data" | wc -l)" -eq 2 ] || fail "$what: files left beside the tables: $(ls -A "$copy/tests/data")"
}

expectRefusal()
{
    local what="$1" copy="$2"
    shift 2
    if env "$@" bash "$copy/scripts/record-checksums.sh" >"$copy.log" 2>&1; then
        fail "$what: exit status 0"
    fi
    grep -q "the stored tables are unchanged" "$copy.log" || fail "$what: no refusal message"
    tablesUntouched "$copy" "$what"
}

# A stand-in for qm_tests: lists two tests for each filter and behaves as FAKE_MODE says.
fake="$scratch/fake-qm-tests"
cat >"$fake" <<'EOF'
#!/usr/bin/env bash
filter="${*: -1}"
if [ "$1" = "--gtest_list_tests" ]; then
    if [ "$FAKE_MODE" = missing ]; then
        printf 'Table/Suite.\n  Test/Alpha  # GetParam() = "Alpha"\n  Test/Beta  # GetParam() = "Beta"\n'
    else
        printf 'Suite.\n  First\n  Second\n'
    fi
    exit 0
fi
host=0; case "$filter" in *HostDriven*) host=1 ;; esac
case "$FAKE_MODE" in
    crash) echo "checksum maths-library 1"; echo "checksum A/1 2"; exit 134 ;;
    short) echo "checksum maths-library 1"; echo "checksum A/1 2"; echo "[  PASSED  ] 1 test." ;;
    silent) echo "[  PASSED  ] 2 tests." ;;
    hostfails)
        if [ "$host" = 1 ]; then echo "[  FAILED  ] 1 test"; exit 1; fi
        echo "checksum maths-library 1"; echo "checksum A/1 2"; echo "[  PASSED  ] 2 tests." ;;
    missing) echo "checksum maths-library 1"; echo "checksum Alpha/1 2"; echo "[  PASSED  ] 2 tests." ;;
    complete) echo "checksum maths-library 1"; echo "checksum A/$host 2"; echo "[  PASSED  ] 2 tests." ;;
esac
EOF
chmod +x "$fake"

# Nothing built and nothing to build it from: the build step fails before anything runs.
copy="$(newCopy nothing-built)"
expectRefusal "nothing built" "$copy"

for mode in crash short silent missing hostfails; do
    copy="$(newCopy "$mode")"
    expectRefusal "$mode" "$copy" QM_TESTS_PROGRAM="$fake" FAKE_MODE="$mode"
done

# A complete run replaces both tables and leaves nothing else.
copy="$(newCopy complete)"
if QM_TESTS_PROGRAM="$fake" FAKE_MODE=complete bash "$copy/scripts/record-checksums.sh" >"$copy.log" 2>&1; then
    [ "$(cat "$copy/tests/data/output-checksums.txt")" = "$(printf 'maths-library 1\nA/0 2')" ] || fail "complete: output table not written"
    [ "$(cat "$copy/tests/data/host-driven-checksums.txt")" = "$(printf 'maths-library 1\nA/1 2')" ] || fail "complete: host-driven table not written"
    [ "$(ls -A "$copy/tests/data" | wc -l)" -eq 2 ] || fail "complete: files left beside the tables"
else
    fail "complete: exit status non-zero"; cat "$copy.log"
fi

# The real program re-records what is stored, into a copy whose tables were emptied first.
# Its own temporary directory: the host-driven run writes a loop file of a fixed name there, which
# the checksum test itself may be writing at the same time under ctest -j.
copy="$(newCopy real)"
: >"$copy/tests/data/output-checksums.txt"
: >"$copy/tests/data/host-driven-checksums.txt"
mkdir -p "$scratch/tmp"
if TMPDIR="$scratch/tmp" QM_TESTS_PROGRAM="$realProgram" bash "$copy/scripts/record-checksums.sh" >"$copy.log" 2>&1; then
    # On a machine whose maths library rounds otherwise the tables differ by design (the checksum
    # tests skip there too); they must still be complete.
    if [ "$(head -n 1 "$copy/tests/data/output-checksums.txt")" = "$(head -n 1 "$source/tests/data/output-checksums.txt")" ]; then
        tablesUntouched "$copy" "real run"
    else
        echo "note: another maths library here; comparing the tables' entry names only"
        for table in output-checksums.txt host-driven-checksums.txt; do
            [ "$(cut -d' ' -f1 "$copy/tests/data/$table")" = "$(cut -d' ' -f1 "$source/tests/data/$table")" ] \
                || fail "real run: $table has other entries"
        done
    fi
else
    fail "real run: exit status non-zero"; tail -n 20 "$copy.log"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "record-checksums: every case kept or wrote the tables as it should"
