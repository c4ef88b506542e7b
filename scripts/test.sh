#!/usr/bin/env bash
# Installs the dependencies, builds everything (plug-in, app, tests, benchmarks), fuzzes the
# saved-state and sample-file readers for a bounded time (scripts/fuzz.sh), runs the unit tests once
# under AddressSanitizer and UndefinedBehaviorSanitizer in the fuzzers' tree (scripts/sanitize.sh),
# then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
bash scripts/fuzz.sh
bash scripts/sanitize.sh address
ctest --test-dir build --output-on-failure -j"$(nproc)"
