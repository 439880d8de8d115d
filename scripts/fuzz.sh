#!/usr/bin/env bash
# Builds the engine's fuzz harnesses with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (clang)
# into build-fuzz/ and runs each for the given number of seconds (default 8). A crash, a hang, a leak or a
# sanitizer report fails the run; the input that caused it is left in build-fuzz/artifacts/<harness>/.
#
#   scripts/fuzz.sh [seconds-per-harness] [harness...]
#
# Each harness starts from its seeds (written by bin/fuzz_seeds), the inputs kept in
# tests/data/fuzz-regressions/<harness>/ and the corpus earlier runs left in build-fuzz/corpus/<harness>/.
#
# Long runs: FUZZ_WORKERS=N runs N processes of each harness side by side on one corpus (their logs in
# build-fuzz/jobs/<harness>/), and FUZZ_RUNS=M stops each harness after about M executions in all (0 seconds
# then means no time limit). A long run ends with the executions, the coverage reached and the slowest input
# of the corpus, e.g.
#
#   FUZZ_WORKERS=4 FUZZ_RUNS=10000000 scripts/fuzz.sh 0 vdb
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
workers=${FUZZ_WORKERS:-1}
runs=${FUZZ_RUNS:-}

# The slowest input of a corpus, each replayed once; the first file runs once more before them, so that the
# costs of first use (the harness's own fixtures) are not counted against an input.
slowest() {
  local files=("$2"/*)
  "$1" "${files[0]}" "${files[@]}" 2>&1 | awk '/^Executed .* in [0-9]+ ms/ && seen++ {
      ms = $(NF-1) + 0; if (ms >= max) {max = ms; at = $2}}
    END {printf "slowest input: %d ms (%s)\n", max, at}'
}

# Several processes on one corpus: executions and the final coverage summed up from their logs.
run_parallel() {
  local name=$1 program=$2 log=$3
  shift 3
  local jobs="$build/jobs/$name"
  rm -rf "$jobs"
  mkdir -p "$jobs"
  local per=()
  [ -n "$runs" ] && per=(-runs=$(((runs + workers - 1) / workers)))
  (cd "$jobs" && "$program" -jobs="$workers" -workers="$workers" "${per[@]}" "$@") >"$log" 2>&1 || true
  ! grep -qE '^==[0-9]+==ERROR|^SUMMARY: |^ERROR: libFuzzer|deadly signal|Test unit written' "$jobs"/fuzz-*.log
}

failed=()
for name in "${harnesses[@]}"; do
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  args=(-max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$(pwd)/$artifacts/")
  [ -f "fuzz/$name.dict" ] && args+=(-dict="$(pwd)/fuzz/$name.dict")
  inputs=("$(pwd)/$corpus" "$(pwd)/$build/seeds/$name")
  [ -d "tests/data/fuzz-regressions/$name" ] && inputs+=("$(pwd)/tests/data/fuzz-regressions/$name")
  program="$(pwd)/$build/bin/${name}_fuzz"
  log="$build/$name.log"
  if [ "$workers" -gt 1 ]; then
    echo "== $name: $workers workers, ${runs:-unlimited} executions, ${seconds} s (0: no limit)"
    if ! run_parallel "$name" "$program" "$log" "${args[@]}" "${inputs[@]}"; then
      grep -hE -A40 '^==[0-9]+==ERROR|^ERROR: libFuzzer|deadly signal' "$build/jobs/$name"/fuzz-*.log | head -n 80
      failed+=("$name")
    fi
    awk '/^stat::number_of_executed_units/ {n += $NF} END {print "executions: " n}' "$log"
    grep -hE '^#[0-9]+[[:space:]]*DONE' "$log" || true
  else
    [ -n "$runs" ] && args+=(-runs="$runs")
    echo "== $name: $seconds s"
    if ! "$program" "${args[@]}" "${inputs[@]}" >"$log" 2>&1; then
      tail -n 60 "$log"
      failed+=("$name")
    fi
    grep -E '^(#[0-9]+[[:space:]]*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  fi
  if [ -n "$runs" ]; then slowest "$program" "$corpus" || true; fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in $build/artifacts/, logs in $build/*.log)"
  exit 1
fi
echo "Fuzzing found no fault in ${harnesses[*]}."
