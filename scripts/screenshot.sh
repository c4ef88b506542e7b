#!/usr/bin/env bash
# Renders the whole editor at its design size (800 x 990) off-screen and stores it as docs/editor.png,
# the picture the README shows; re-run after changing anything the editor draws. The editor is drawn
# as the app shows it, after its timer's first tick has brought in the processor's values. Also writes sheets
# of the knob and XY pad at sample settings (plain and enlarged) into build/test-output for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target qm_tests qm_component_sheets
build/tests/qm_tests --gtest_filter=EditorPictureTest.WritesTheFullEditorRenderingAsPng
mkdir -p docs
cp build/test-output/editor.png docs/editor.png
echo "docs/editor.png updated"
build/tests/qm_component_sheets
