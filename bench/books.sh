#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/) and makes the benchmark books: 全唐詩 and 全宋詩, written
# by the book maker from the npm package chinese-poetry (scripts/samplelib.sh --bench: 全唐詩 with the sample
# library in build/library/, 全宋詩 in build/benchbooks/; the texts are fetched into a cache outside the
# repository and never committed). Both are linked into build-bench/benchbooks/, where the benchmarks and
# bench/compare look for them (unless $SORVANE_BENCH_BOOKS names another folder); the library benchmark
# searches build/library/ (unless $SORVANE_LIBRARY names another folder).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
books="$build/benchbooks"

scripts/deps.sh
scripts/samplelib.sh --bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${SORVANE_BUILD_JOBS:-4}" --target engine_bench searchtimes vdbcount vdbpairs peertimes booktext \
  searchall_bench bookwindow_bench

mkdir -p "$books"
ln -sfn "$PWD/build/library/quantangshi.vdb" "$books/quantangshi.vdb"
ln -sfn "$PWD/build/benchbooks/quansongshi.vdb" "$books/quansongshi.vdb"
