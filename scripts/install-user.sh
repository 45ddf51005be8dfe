#!/usr/bin/env bash
# Installs the built programs for the current user: the programs, the
# desktop entry and icon under ~/.local, and the example settings when the
# user has no settings file yet. The installed programs are stripped of
# their debug information; the build folder keeps the full copies for
# crash analysis.
#   install-user.sh [build-dir]      (KV_PREFIX overrides ~/.local)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
prefix=${KV_PREFIX:-$HOME/.local}
config=${XDG_CONFIG_HOME:-$HOME/.config}

cmake --install "$build" --prefix "$prefix" --strip >/dev/null
settings=$config/KORVANDEL/registry.reg
if [ ! -e "$settings" ]; then
  mkdir -p "$(dirname "$settings")"
  install -m 600 "$prefix/share/KORVANDEL/registry-example.reg" "$settings"
  echo "wrote example settings to $settings: fill in the update server"
fi
echo "installed into $prefix"
