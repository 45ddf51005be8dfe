#!/usr/bin/env bash
# Runs a Windows test program under 64-bit Wine without root's rights, in a
# private prefix made for this run and removed with it, under
# tests/support/server_broker.py:
#   wine-run-unprivileged.sh PROGRAM.exe [arguments...]
# Root may write a file whatever its mode says, so a test of what a user
# without write access meets proves nothing as root: run by root, the Wine
# side runs as the unprivileged user nobody (uid and gid 65534, or
# KV_UNPRIVILEGED_UID/GID), and so do the broker and the servers it starts,
# so the test may remove every file they make; run by anyone else, as that
# user. The publisher's tool (KV_KVPUBLISH) must be one that user may run.
# When that user may not use the X display (root's own desktop), the run
# gets a private Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" = --as-user ]; then
  # The part that runs as the user: the prefix's wineserver, the broker and
  # the test program, and nothing of them left afterwards.
  prefix=$2
  shift 2
  trap '"$here/wine-prefix.sh" stop "$prefix" || true' EXIT
  "$here/wine-prefix.sh" start "$prefix"
  /usr/bin/python3 "$root/tests/support/server_broker.py" "$here/wine-run.sh" "$prefix" "$@"
  exit
fi

base=$(mktemp -d /tmp/kv-wine-unprivileged-XXXXXX)
as_user=()
if [ "$(id -u)" = 0 ]; then
  uid=${KV_UNPRIVILEGED_UID:-65534}
  gid=${KV_UNPRIVILEGED_GID:-65534}
  chown "$uid:$gid" "$base"
  # The user keeps one of root's rights: to read any file and enter any
  # folder, never to write one. So the project's scripts and programs are
  # found wherever the checkout lives, a folder only root may enter too,
  # while every write meets the folder's mode as that user's would.
  as_user=(setpriv "--reuid=$uid" "--regid=$gid" --clear-groups
           --inh-caps=+dac_read_search --ambient-caps=+dac_read_search)
fi
chmod 0700 "$base"
cleanup() {
  # A test cut short may leave a folder without write permission.
  chmod -R u+w "$base" 2>/dev/null || true
  rm -rf "$base"
}
trap cleanup EXIT

display=()
if [ -z "${DISPLAY:-}" ] || ! "${as_user[@]}" xdpyinfo >/dev/null 2>&1; then
  display=(env -u DISPLAY bash "$here/with-display.sh")
fi
# The prefix and its home folder (wine-run.sh: PREFIX-home), both the user's.
"${as_user[@]}" "${display[@]}" bash "$here/$(basename "$0")" --as-user "$base/prefix" "$@"
