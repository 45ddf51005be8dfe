#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine in the given private prefix:
#   wine-run.sh PREFIX PROGRAM.exe [arguments...]
# The build uses it as the emulator of cross-built programs, so ctest runs
# each test program under Wine. The prefix is made by `wine-prefix.sh start`
# once per test run; the wineserver started there holds the X display.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${KV_WINEDEBUG:--all}
# No .NET or HTML engine (Wine would offer to download them), and no menu
# entries or file associations written into the desktop's folders.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine links the prefix's user folders into HOME: a private one keeps the
# real home untouched.
export HOME=$prefix-home
export WINEARCH=win64
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
exec "$wine" "$@"
