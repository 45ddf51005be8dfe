#!/usr/bin/env bash
# Makes the README's pictures of the Windows connection window: runs the
# form's test program under Wine in a private prefix where Wine draws the
# windows' frames itself (there is no window manager on the test display),
# and converts the pictures it saves to docs/screenshots/windows-connect-*.png:
#   bash scripts/lib/with-display.sh bash scripts/lib/windows-screenshots.sh [build-dir]
# The build folder is one of scripts/build-windows.sh (default build-windows/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-$root/build-windows}
test_dir=$dir/tests/platform/win32_connection
work=$(mktemp -d /tmp/kv-windows-screenshots.XXXXXX)
prefix=$work/prefix
cleanup() {
  "$root/scripts/lib/wine-prefix.sh" stop "$prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"$root/scripts/lib/wine-prefix.sh" start "$prefix"
"$root/scripts/lib/wine-run.sh" "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' \
  /v Decorated /t REG_SZ /d N /f >/dev/null
rm -f "$test_dir"/windows-connect-*.bmp
"$root/scripts/lib/wine-run.sh" "$prefix" "$test_dir/win32_connection_form_test.exe" \
  --gtest_filter='*ScaledPlaces*:*WhileDialing*'
mkdir -p "$root/docs/screenshots"
for shot in opened options dialing; do
  convert "$test_dir/windows-connect-$shot.bmp" "$root/docs/screenshots/windows-connect-$shot.png"
done
echo "docs/screenshots/windows-connect-{opened,options,dialing}.png"
