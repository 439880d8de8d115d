#!/usr/bin/env bash
# Builds the reader and starts it. The reader lists the books ("*.vdb") in its own folder, build/bin/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

# Make the sample library when it is missing: build/library/, linked into the program folder build/bin/.
scripts/samplelib.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF
cmake --build "$build"

books=$(find "$build/bin" -maxdepth 1 -name '*.vdb' | wc -l)
if [ "$books" -eq 0 ]; then
  echo "There is no sample library yet, so the book list starts empty: copy .vdb books into $build/bin/ to see them."
fi
exec "$build/bin/sorvane3" "$@"
