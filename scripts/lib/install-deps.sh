#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need (Debian, as root).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6dbus6 libcurl4-openssl-dev zlib1g-dev libssl-dev openssl
  libx11-dev libx11-xcb-dev libxcb1-dev libfontconfig-dev
  xvfb xauth x11-utils xdotool evilwm imagemagick fonts-dejavu-core fonts-liberation
  libzstd-dev zstd curl nginx-light tinyproxy-bin vsftpd python3-pyftpdlib python3-openssl python3-dbusmock dbus dbus-x11 hyperfine
  fonts-wine g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest
  wine wine64 libgnutls30 nsis osslsigncode
  clang libclang-rt-dev
  desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
