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
# The X display (DISPLAY, set before the call) must accept that user: the
# private Xvfb of scripts/with-display.sh does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

base=$(mktemp -d /tmp/kv-wine-unprivileged-XXXXXX)
as_user=()
if [ "$(id -u)" = 0 ]; then
  uid=${KV_UNPRIVILEGED_UID:-65534}
  gid=${KV_UNPRIVILEGED_GID:-65534}
  chown "$uid:$gid" "$base"
  as_user=(setpriv "--reuid=$uid" "--regid=$gid" --clear-groups)
fi
chmod 0700 "$base"
# The prefix and its home folder (wine-run.sh: PREFIX-home), both the user's.
prefix=$base/prefix

cleanup() {
  "${as_user[@]}" "$here/wine-prefix.sh" stop "$prefix" || true
  # A test cut short may leave a folder without write permission.
  chmod -R u+w "$base" 2>/dev/null || true
  rm -rf "$base"
}
trap cleanup EXIT

"${as_user[@]}" "$here/wine-prefix.sh" start "$prefix"
status=0
"${as_user[@]}" /usr/bin/python3 "$root/tests/support/server_broker.py" \
  "$here/wine-run.sh" "$prefix" "$@" || status=$?
exit "$status"
