#!/usr/bin/env bash
# Builds the engine's fuzz harnesses with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (clang)
# into build-fuzz/ and runs each for the given number of seconds (default 8). A crash, a hang, a leak or a
# sanitizer report fails the run; the input that caused it is left in build-fuzz/artifacts/<harness>/.
#
#   scripts/fuzz.sh [seconds-per-harness] [harness...]
#
# Each harness starts from its seeds (written by bin/fuzz_seeds), the inputs kept in
# tests/data/fuzz-regressions/<harness>/ and the corpus earlier runs left in build-fuzz/corpus/<harness>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-8}
shift || true
scripts/deps.sh clang libclang-rt-14-dev

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

rm -rf "$build/seeds"
"$build/bin/fuzz_seeds" "$build/seeds"

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for program in "$build"/bin/*_fuzz; do harnesses+=("$(basename "$program" _fuzz)"); done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for name in "${harnesses[@]}"; do
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  args=(-max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$artifacts/")
  [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
  inputs=("$corpus" "$build/seeds/$name")
  [ -d "tests/data/fuzz-regressions/$name" ] && inputs+=("tests/data/fuzz-regressions/$name")
  echo "== $name: $seconds s"
  if ! "$build/bin/${name}_fuzz" "${args[@]}" "${inputs[@]}" >"$build/$name.log" 2>&1; then
    tail -n 60 "$build/$name.log"
    failed+=("$name")
  fi
  grep -E '^(#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$name.log" || true
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in $build/artifacts/, logs in $build/*.log)"
  exit 1
fi
echo "Fuzzing found no fault in ${harnesses[*]}."
