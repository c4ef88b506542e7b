#!/usr/bin/env bash
# Installs the dependencies, builds the stand-alone app and starts it. Without a display the app
# itself says that it needs one and how to get one, and ends with status 1, which is then this
# script's status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target QuendalMarn_Standalone
exec "build/plugin/QuendalMarn_artefacts/Release/Standalone/Quendal Marn"
