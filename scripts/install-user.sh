#!/usr/bin/env bash
# Installs the built programs for the current user: ~/.local/bin, the
# desktop entry and icon, and an example settings file when none exists.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin=${XDG_BIN_HOME:-$HOME/.local/bin}
data=${XDG_DATA_HOME:-$HOME/.local/share}
config=${XDG_CONFIG_HOME:-$HOME/.config}

mkdir -p "$bin" "$data/applications" "$data/icons/hicolor/64x64/apps" "$config/KORVANDEL"
install -m 755 "$build/app/launcher/KORVANDEL" "$bin/KORVANDEL"
# The update module goes to lib/korvandel beside the programs' folder, where
# they look for it when an update check runs.
lib=$(dirname "$bin")/lib/korvandel
mkdir -p "$lib"
install -m 644 "$build/app/lib/korvandel/korvandel-update.so" "$lib/"
[ -x "$build/app/connect/KORVANDEL-connect" ] && install -m 755 "$build/app/connect/KORVANDEL-connect" "$bin/"
[ -x "$build/tools/kvpublish" ] && install -m 755 "$build/tools/kvpublish" "$bin/"
install -m 644 "$root/packaging/korvandel.desktop" "$data/applications/korvandel.desktop"
install -m 644 "$root/app/resources/korvandel.png" "$data/icons/hicolor/64x64/apps/korvandel.png"
if [ ! -e "$config/KORVANDEL/registry.reg" ]; then
  install -m 600 "$root/docs/registry-example.reg" "$config/KORVANDEL/registry.reg"
  echo "wrote example settings to $config/KORVANDEL/registry.reg: fill in the update server"
fi
echo "installed into $bin"
