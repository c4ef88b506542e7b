# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: configures the clang tree of one sanitizer,
# "address" (AddressSanitizer with UndefinedBehaviorSanitizer, in build-fuzz/, which also holds the
# fuzzers, so JUCE is compiled once for both) or "thread" (ThreadSanitizer, in build-tsan/), and
# sets SANITIZED_BUILD to its folder. Both scripts configure the shared tree alike.
configure_sanitized_tree()
{
    local extra=()
    case "$1" in
        address) SANITIZED_BUILD=build-fuzz; extra=(-DQM_BUILD_FUZZERS=ON) ;;
        thread) SANITIZED_BUILD=build-tsan ;;
        *) echo "usage: sanitize.sh address|thread" >&2; return 2 ;;
    esac
    cmake -S . -B "$SANITIZED_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQM_SANITIZE="$1" -DQM_BUILD_BENCH=OFF "${extra[@]}"
}
