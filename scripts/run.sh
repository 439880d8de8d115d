#!/usr/bin/env bash
# Builds the reader and starts it on the sample library.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

# Make the sample library when it is missing: build/library/, linked into the program folder build/bin/.
scripts/samplelib.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF
cmake --build "$build"
echo "Built the engine, the glyph library, the render layer, the window helpers and the language files in $build/. The reader window is still to come: there is no program to start yet."
