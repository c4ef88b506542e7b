#!/usr/bin/env bash
# Builds the unit-test program with clang under sanitizers and runs the whole of it once:
#   bash scripts/sanitize.sh address   AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/)
#   bash scripts/sanitize.sh thread    ThreadSanitizer (build-tsan/)
# Any report fails the run. Reports that lie wholly inside JUCE or a system library are left out by
# the files in tests/sanitizers/, each with its reason; none is left out for the project's own code.
# Arguments after the first go to the test program (for example --gtest_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phase.sh
source scripts/sanitized-tree.sh
kind="${1:-}"
shift || true
phase "Building the unit tests under the $kind sanitizer (clang; JUCE too where this tree has" \
      "not compiled it yet, for minutes without a line)"
configure_sanitized_tree "$kind"
cmake --build "$SANITIZED_BUILD" -j"$(nproc)" --target qm_tests

supp="$PWD/tests/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:second_deadlock_stack=1:history_size=4"

phase "Running the unit tests under the $kind sanitizer"
start=$SECONDS
# A hang ends the run as a failure rather than holding CI.
timeout 1800 "$SANITIZED_BUILD/tests/qm_tests" "$@"
echo "== qm_tests under the $kind sanitizer passed in $((SECONDS - start)) s"
