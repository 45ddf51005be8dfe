#!/usr/bin/env bash
# Builds and checks update packages with stock tools only (openssl,
# coreutils, python3's zlib), exactly as docs/package-format.md shows.
#   stock_package.sh pack <file> <target-name> <private.pem> <out.upd>
#   stock_package.sh verify <package.upd> <target-name> <public.pem>
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3

case "$1" in
pack)
  file=$2 target=$3 key=$4 out=$5
  hash=$(sha256sum "$file" | cut -c1-64)
  printf 'kvpackage 1\ntarget %s\nsha256 %s\n' "$target" "$hash" > "$work/message"
  openssl dgst -sha256 -sign "$key" -out "$work/sig.der" "$work/message"
  $python -c 'import sys, zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 6))' \
    < "$file" > "$out"
  n=$(stat -c %s "$work/sig.der")
  cat "$work/sig.der" >> "$out"
  printf "$(printf '\\%03o\\%03o' $((n / 256)) $((n % 256)))" >> "$out"
  printf 'KVPKSIG1' >> "$out"
  ;;
verify)
  package=$2 target=$3 key=$4
  [ "$(tail -c 8 "$package")" = KVPKSIG1 ] || { echo "no signature block" >&2; exit 1; }
  read -r hi lo < <(tail -c 10 "$package" | head -c 2 | od -An -tu1)
  n=$((hi * 256 + lo))
  tail -c $((n + 10)) "$package" | head -c "$n" > "$work/sig.der"
  $python -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompressobj().decompress(sys.stdin.buffer.read()))' \
    < "$package" > "$work/unpacked"
  hash=$(sha256sum "$work/unpacked" | cut -c1-64)
  printf 'kvpackage 1\ntarget %s\nsha256 %s\n' "$target" "$hash" > "$work/message"
  openssl dgst -sha256 -verify "$key" -signature "$work/sig.der" "$work/message"
  ;;
*)
  echo "usage: $0 pack|verify ..." >&2
  exit 2
  ;;
esac
