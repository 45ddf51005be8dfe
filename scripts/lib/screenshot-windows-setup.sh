#!/usr/bin/env bash
# Pictures of the setup's pages, taken under Wine in a private prefix:
#   bash scripts/lib/with-display.sh bash scripts/lib/screenshot-windows-setup.sh \
#     [build-dir] [out-dir]
# runs build-dir/packaging/windows/KORVANDEL-setup.exe (default build-windows)
# with the keyboard as a user would, then its uninstaller, and saves each
# page as out-dir/windows-setup-*.png (default docs/screenshots).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-windows}
out=${2:-$root/docs/screenshots}
setup=$build/packaging/windows/KORVANDEL-setup.exe
[ -f "$setup" ] || { echo "no $setup: run scripts/build-windows.sh" >&2; exit 1; }
mkdir -p "$out"
prefix=$(mktemp -d /tmp/kv-setup-shots.XXXXXX)
shots=$prefix-shots
mkdir -p "$shots"
finish() {
  "$root/scripts/lib/wine-prefix.sh" stop "$prefix/wine" || true
  rm -rf "$prefix" "$prefix/wine-home" "$prefix/wine.log" "$shots"
}
trap finish EXIT
"$root/scripts/lib/wine-prefix.sh" start "$prefix/wine"
run() { "$root/scripts/lib/wine-run.sh" "$prefix/wine" "$@" >>"$prefix/run.log" 2>&1; }

# Waits for the window titled $1 (at most two minutes) and prints its id.
window() {
  local id
  for _ in $(seq 1 1200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window \"$1\"" >&2
  return 1
}
# Saves window $1 as $2 once it differs from the picture $3 (the page
# before) and has stopped changing.
shoot() {
  local id=$1 name=$2 before=${3:-} last="" n=0
  for _ in $(seq 1 600); do
    import -window "$id" "$shots/try-$n.png" 2>/dev/null || { sleep 0.1; continue; }
    if [ -n "$last" ] && compare -metric AE "$last" "$shots/try-$n.png" null: 2>/dev/null &&
       { [ -z "$before" ] || ! compare -metric AE "$before" "$shots/try-$n.png" null: 2>/dev/null; }; then
      cp "$shots/try-$n.png" "$out/$name"
      echo "$out/$name"
      return
    fi
    last=$shots/try-$n.png
    n=$((n + 1))
    sleep 0.2
  done
  echo "page $name never settled" >&2
  return 1
}

run "$setup" &
setup_pid=$!
id=$(window "BootStrap Setup")
shoot "$id" windows-setup-1-welcome.png
xdotool key --window "$id" Return
shoot "$id" windows-setup-2-installed.png "$out/windows-setup-1-welcome.png"
xdotool key --window "$id" Return
shoot "$id" windows-setup-3-finish.png "$out/windows-setup-2-installed.png"
xdotool key --window "$id" Return
wait "$setup_pid"

run "C:\\Program Files\\KORVANDEL\\KORVANDEL-uninstall.exe" &
id=$(window "BootStrap Uninstall")
shoot "$id" windows-setup-4-uninstall-confirm.png
xdotool key --window "$id" Return
shoot "$id" windows-setup-5-uninstalled.png "$out/windows-setup-4-uninstall-confirm.png"
xdotool key --window "$id" Return
wait

# A refused command line shows why it was refused.
run "$setup" /HTTPPORT=http &
id=$(window "BootStrap Setup")
shoot "$id" windows-setup-6-refused-option.png
xdotool key --window "$id" Return
wait
