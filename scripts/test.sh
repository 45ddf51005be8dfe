#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: once in a
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer;
# then replays the fuzz corpora and fuzzes each target for a few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# A test that renames or truncates a system file can break the whole machine
# (a regular file in place of /dev/null breaks apt and every shell redirect).
# Refuse to start on a broken machine, and fail a run that broke it.
check_dev_null() {
  if [ ! -c /dev/null ] || [ "$(stat -c '%t,%T' /dev/null)" != "1,3" ]; then
    echo "FAULT: /dev/null is no longer the null character device (1,3)$1." >&2
    echo "Repair as root: rm -f /dev/null && mknod -m 666 /dev/null c 1 3" >&2
    exit 1
  fi
}
check_dev_null " before the tests: an earlier run or program damaged this machine"
trap 'check_dev_null " after the tests: this run damaged the machine"' EXIT

"$root/scripts/lib/install-deps.sh"
jobs=$(nproc)

/usr/bin/python3 "$root/scripts/lib/check-layers.py"
"$root/scripts/lib/check-core-mingw.sh" "$root/build-mingw"
"$root/scripts/build.sh" "$root/build" -DKV_BUILD_BENCH=ON
"$root/scripts/lib/with-display.sh" ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

if [ "${KV_SKIP_SANITIZERS:-0}" != 1 ]; then
  "$root/scripts/build.sh" "$root/build-asan" -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$root/tests/lsan-suppressions.txt" \
    "$root/scripts/lib/with-display.sh" ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
fi

if [ "${KV_SKIP_FUZZ:-0}" != 1 ]; then
  KV_SKIP_DEPS=1 KV_FUZZ_JOBS="$jobs" "$root/scripts/fuzz.sh" "${KV_FUZZ_SECONDS:-4}"
fi

# The Windows programs: cross-built with every core, their tests run under
# Wine.
KV_BUILD_JOBS="${KV_BUILD_JOBS:-$jobs}" "$root/scripts/build-windows.sh" "$root/build-windows"
# Under load Wine now and then leaves a windowed test program hanging in
# its message loop; a program that fails is run once more, and one that
# fails twice fails the run.
"$root/scripts/lib/with-display.sh" ctest --test-dir "$root/build-windows" --output-on-failure \
  -j "$jobs" --repeat until-pass:2
