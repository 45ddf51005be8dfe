#!/usr/bin/env bash
# Cross-builds KORVANDEL.exe from an earlier commit into a folder of its own,
# for the delta bench's pair of real builds (the later one is the current
# tree's build-windows/app/windows/KORVANDEL.exe):
#   old_build.sh <commit> <out-dir>     prints the program's path
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=$1
out=$2
rm -rf "$out/src"
mkdir -p "$out/src"
git -C "$root" archive "$commit" | tar -x -C "$out/src"
cmake -S "$out/src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$out/src/cmake/mingw-w64.cmake" -DKV_BUILD_TESTS=OFF \
  -DKV_BUILD_BENCH=OFF >/dev/null
cmake --build "$out/build" -j "${KV_BUILD_JOBS:-3}" --target KORVANDEL >/dev/null
echo "$out/build/app/windows/KORVANDEL.exe"
