#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the address and undefined-behaviour sanitizers, writes
# their seed corpora and runs each fuzzer for a bounded time (FUZZ_SECONDS, 60 by default).
# A finding fails the script and leaves its reproducer in build-fuzz/findings/; once fixed, the
# reproducer goes into tests/fuzz/regressions/<fuzzer>/, which every run replays first.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_FUZZER="${FUZZ_SECONDS:-60}"
source scripts/phase.sh
source scripts/sanitized-tree.sh
phase "Building the fuzzers in build-fuzz/ (clang, AddressSanitizer and UBSan; on a cold build" \
      "JUCE's largest files compile for minutes each without a line)"
configure_sanitized_tree address
BUILD="$SANITIZED_BUILD"
cmake --build "$BUILD" -j"$(nproc)" --target qm_fuzz_state qm_fuzz_sample qm_fuzz_seeds

rm -rf "$BUILD/seeds" "$BUILD/corpus" "$BUILD/findings"
mkdir -p "$BUILD/seeds" "$BUILD/corpus/state" "$BUILD/corpus/sample" "$BUILD/findings"
"$BUILD/tests/fuzz/qm_fuzz_seeds" "$BUILD/seeds"

# A header may claim far more samples than its file holds. Allocations above 256 MB come back as
# failures, which the loader must turn into its "File too large" text; the cap also keeps each
# input fast, where clearing a gigabyte would take most of a second.
export ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=256:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for fuzzer in state sample; do
    case "$fuzzer" in
        state) phase "Fuzzing the saved-state reader for ${SECONDS_PER_FUZZER} s" ;;
        sample) phase "Fuzzing the sample-file reader for ${SECONDS_PER_FUZZER} s" ;;
    esac
    if ! "$BUILD/tests/fuzz/qm_fuzz_$fuzzer" \
            -max_total_time="$SECONDS_PER_FUZZER" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
            -print_final_stats=1 -artifact_prefix="$BUILD/findings/$fuzzer-" \
            "$BUILD/corpus/$fuzzer" "$BUILD/seeds/$fuzzer" "tests/fuzz/regressions/$fuzzer" 2>&1 \
            | (grep -v "AddressSanitizer failed to allocate" || true); then
        echo "fuzzer $fuzzer found a fault; reproducer in $BUILD/findings/" >&2
        status=1
    fi
done
exit "$status"
