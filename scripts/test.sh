#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: once in a
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)

"$root/scripts/check-core-mingw.sh" "$root/build-mingw"
"$root/scripts/build.sh" "$root/build" -DKV_BUILD_BENCH=ON
"$root/scripts/with-display.sh" ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

if [ "${KV_SKIP_SANITIZERS:-0}" != 1 ]; then
  "$root/scripts/build.sh" "$root/build-asan" -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$root/tests/lsan-suppressions.txt" \
    "$root/scripts/with-display.sh" ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
fi
