#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/) and makes the benchmark books 全唐詩 (quantangshi.vdb) and
# 全宋詩 (quansongshi.vdb) in build-bench/benchbooks/, where the benchmarks and bench/compare look for them.
# The texts come from the npm package chinese-poetry, fetched once into a cache folder outside the repository
# ($SORVANE_SAMPLES_CACHE, by default ~/.cache/sorvane3-samples) and never committed. Only missing books are
# made; --force makes them again.
set -euo pipefail
cd "$(dirname "$0")/.."

force=0
[ "${1:-}" = "--force" ] && force=1

scripts/deps.sh
command -v python3 >/dev/null || scripts/deps.sh python3
command -v npm >/dev/null || scripts/deps.sh npm
build=build-bench
books="$build/benchbooks"
cache="${SORVANE_SAMPLES_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/sorvane3-samples}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target engine_bench searchtimes booktext linesbook

mkdir -p "$books"
declare -A kind=([quantangshi]=tang [quansongshi]=song)
declare -A title=([quantangshi]=全唐詩 [quansongshi]=全宋詩)
for book in quantangshi quansongshi; do
  [ "$force" -eq 0 ] && [ -f "$books/$book.vdb" ] && continue
  if [ ! -f "$cache/node_modules/chinese-poetry/package.json" ]; then
    echo "Fetching the texts: npm package chinese-poetry into $cache"
    mkdir -p "$cache"
    npm install --prefix "$cache" --no-audit --no-fund --no-save --ignore-scripts --loglevel=error \
      chinese-poetry@2.0.1
  fi
  echo "Writing $books/$book.vdb"
  python3 bench/poetrylines.py "$cache/node_modules/chinese-poetry" "${kind[$book]}" "$books/$book.txt"
  "$build/bin/linesbook" "$books/$book.txt" "$books/$book.vdb" "${title[$book]}"
  rm -f "$books/$book.txt"
done
