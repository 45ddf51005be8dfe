#!/usr/bin/env bash
# Cross-compiles the platform-free core for Windows with MinGW-w64: a core
# file that includes a POSIX, X11, Qt, curl or OpenSSL header fails here.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-$root/build-mingw}
cmake -S "$root" -B "$dir" -G Ninja -DKV_CORE_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$dir"
echo "core builds with MinGW-w64"
