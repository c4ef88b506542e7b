#!/usr/bin/env bash
# Installs the dependencies, builds everything (plug-in, app, tests, benchmarks), fuzzes the
# saved-state and sample-file readers for a bounded time (scripts/fuzz.sh), runs the unit tests once
# under AddressSanitizer and UndefinedBehaviorSanitizer in the fuzzers' tree (scripts/sanitize.sh),
# then runs every test. Each phase starts with a line "==> [minutes:seconds] what it does"; the README
# says how long each takes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phase.sh
phase "Installing the dependencies (Debian packages, only those missing)"
bash .ci/install-deps
phase "Configuring build/ (Release)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
phase "Building everything in build/: JUCE, the plug-in, the app, the tests and the benchmarks"
cmake --build build -j"$(nproc)"
bash scripts/fuzz.sh
bash scripts/sanitize.sh address
phase "Running every test (ctest in build/)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
phase "Every test passed"
