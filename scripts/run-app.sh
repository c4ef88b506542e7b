#!/usr/bin/env bash
# Installs the dependencies, builds the stand-alone app and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target QuendalMarn_Standalone
exec "build/plugin/QuendalMarn_artefacts/Release/Standalone/Quendal Marn"
