#!/usr/bin/env bash
# Cross-builds the Windows programs and their tests with MinGW-w64:
#   bash scripts/build-windows.sh [build-dir] [cmake options]
# builds 64-bit x86 into build-dir (default build-windows/) and 32-bit x86
# into build-dir-i686 (compiled and linked only: these machines cannot run
# 32-bit x86 code), and checks every exe imports only system DLLs. The
# 64-bit build also packs the setup, build-dir/packaging/windows/
# KORVANDEL-setup.exe, with the programs it installs beside it; given a
# code-signing key (KV_SIGN_PKCS12, or KV_SIGN_CERT and KV_SIGN_KEY; see
# scripts/lib/sign-windows.sh) it signs those programs and then the setup. The
# publisher's tool for this machine goes into build-dir-host: the tests of
# the update road make their packages with it.
# KV_WINDOWS_ARCHS="x86_64" leaves the 32-bit build out (the demo does).
# Run the 64-bit tests under Wine with
#   bash scripts/lib/with-display.sh ctest --test-dir build-dir
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-windows}
shift || true
jobs=${KV_BUILD_JOBS:-3}
host=$dir-host
cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=OFF \
  -DKV_BUILD_BENCH=OFF >/dev/null
cmake --build "$host" -j "$jobs" --target kvpublish
for arch in ${KV_WINDOWS_ARCHS:-x86_64 i686}; do
  if [ "$arch" = x86_64 ]; then
    out=$dir
    toolchain=$root/cmake/mingw-w64.cmake
  else
    out=$dir-i686
    toolchain=$root/cmake/mingw-w64-i686.cmake
  fi
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKV_HOST_KVPUBLISH="$host/tools/kvpublish" "$@" >/dev/null
  # Packed afresh each time, so the signing settings of this run apply.
  rm -f "$out/packaging/windows/KORVANDEL-setup.exe"
  cmake --build "$out" -j "$jobs"
  "$root/scripts/lib/check-windows-imports.sh" "$out"
done
