#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then runs each
# fuzz harness for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The tests read the sample library (build/library/) and the component table that the build makes from the
# data the same script fetches (bin/single.gvx), so the samples come first; a test that needs them fails
# here without them, never skips.
scripts/samplelib.sh

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_SANITIZE=ON
cmake --build "$build"
# The leak checker of GCC 12 crashes on the dynamic thread storage of run-time-loaded libraries (the glyph
# library, Qt's plugins) when it tracks it block by block, so it is not tracked; what outside libraries keep
# only there is suppressed by library (tests/lsan.supp).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SORVANE_LIBRARY="$(pwd)/build/library" SORVANE_SAMPLES_REQUIRED=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# A short run of every fuzz harness (about a minute and a half in all); scripts/fuzz.sh <seconds> runs them longer.
scripts/fuzz.sh 5
