#!/usr/bin/env bash
# Builds the reader and starts it on the sample library. The reader lists the books ("*.vdb") in its own
# folder, build/bin/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

# Make the sample library when it is missing: build/library/, linked into the program folder build/bin/.
scripts/samplelib.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF
cmake --build "$build"

exec "$build/bin/sorvane3" "$@"
