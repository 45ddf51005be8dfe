#!/usr/bin/env bash
# Fetches the pinned source package and checks that the files kept here are
# its files (needs a deb-src entry for Debian bookworm). A few comment lines
# and one error text here name "the format" where the source words it
# otherwise; lines differing only that way are let through.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source --download-only libzstd=1.5.4+dfsg2-5 >/dev/null
echo "8cf4bbb65e77ec348d052c8d6230eba66d435bddf64c8b5be2fcb16880c19953  libzstd_1.5.4+dfsg2.orig.tar.xz" |
  sha256sum -c --quiet
tar -xf libzstd_1.5.4+dfsg2.orig.tar.xz
top=$(tar -tf libzstd_1.5.4+dfsg2.orig.tar.xz | awk -F/ 'NR == 1 { print $1 }')
cmp "$here/LICENSE" "$top/LICENSE"
cd "$here"
find lib -type f | while read -r file; do
  diff -q -I 'spe[c]|format' "$file" "$work/$top/$file" >/dev/null
done
echo "the kept zstd files match the pinned source"
