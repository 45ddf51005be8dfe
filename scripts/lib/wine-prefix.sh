#!/usr/bin/env bash
# Makes or ends the private Wine prefix of one Windows test run:
#   wine-prefix.sh start PREFIX   # a fresh prefix, its wineserver kept running
#   wine-prefix.sh stop PREFIX    # ends the wineserver and every Wine process
# The wineserver keeps the X display it starts with, so DISPLAY must be set
# before `start` (run ctest through scripts/lib/with-display.sh).
set -euo pipefail
action=$1
prefix=$2
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No .NET or HTML engine (Wine would offer to download them), and no menu
# entries or file associations written into the desktop's folders.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine links the prefix's user folders into HOME: a private one keeps the
# real home untouched.
export HOME=$prefix-home
export WINEARCH=win64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
here=$(cd "$(dirname "$0")" && pwd)

case $action in
  start)
    if [ -z "${DISPLAY:-}" ]; then
      echo "wine-prefix.sh: DISPLAY is not set; run ctest through scripts/lib/with-display.sh" >&2
      exit 1
    fi
    # A server left from an interrupted run would keep its old display.
    [ -d "$prefix" ] && { "$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; }
    rm -rf "$prefix" "$HOME"
    mkdir -p "$prefix" "$HOME"
    # Kept running between the test programs: each one would otherwise pay
    # for a new server and desktop process.
    # The server and the service processes wineboot starts outlive this
    # script: their output goes to a log beside the prefix, or ctest would
    # wait for them to close its pipe.
    log=$prefix.log
    "$wineserver" -p >"$log" 2>&1 </dev/null
    "$here/wine-run.sh" "$prefix" wineboot -i >>"$log" 2>&1 </dev/null
    # The service manager of the prefix's first boot never finds a service
    # registered later (sc query answers 1060); the one a restart brings up
    # reads them all from the registry.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    "$wineserver" -p >>"$log" 2>&1 </dev/null
    "$here/wine-run.sh" "$prefix" wineboot >>"$log" 2>&1 </dev/null
    ;;
  stop)
    if [ -d "$prefix" ]; then
      "$wineserver" -k 2>/dev/null || true
      "$wineserver" -w 2>/dev/null || true
    fi
    ;;
  *)
    echo "usage: wine-prefix.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac
