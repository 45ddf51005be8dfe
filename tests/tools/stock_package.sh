#!/usr/bin/env bash
# Builds and checks update packages with stock tools only (openssl,
# coreutils, python3's zlib), exactly as docs/package-format.md shows.
#   stock_package.sh pack <file> <target-name> <private.pem> <out.upd> <release>
#   stock_package.sh verify <package.upd> <target-name> <public.pem>
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3

case "$1" in
pack)
  file=$2 target=$3 key=$4 out=$5 release=$6
  be16() { printf "$(printf '\\%03o\\%03o' $(($1 / 256)) $(($1 % 256)))"; }
  printf 'kvpackage 2\ntarget %s\nrelease %s\nlength %s\nsha256 %s\n' \
    "$target" "$release" "$(stat -c %s "$file")" "$(sha256sum "$file" | cut -c1-64)" \
    > "$work/header"
  openssl dgst -sha256 -sign "$key" -out "$work/sig.der" "$work/header"
  {
    printf 'KVPKG2\r\n'
    be16 "$(stat -c %s "$work/header")"
    cat "$work/header"
    be16 "$(stat -c %s "$work/sig.der")"
    cat "$work/sig.der"
    $python -c 'import sys, zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 6))' \
      < "$file"
  } > "$out"
  ;;
verify)
  package=$2 target=$3 key=$4
  be16at() { od -An -tu1 -j "$1" -N 2 "$package" | awk '{ print $1 * 256 + $2 }'; }
  cut_out() { dd if="$package" iflag=skip_bytes,count_bytes skip="$1" count="$2" status=none; }
  [ "$(head -c 8 "$package")" = "$(printf 'KVPKG2\r\n')" ] || { echo "not a package" >&2; exit 1; }
  h=$(be16at 8)
  cut_out 10 "$h" > "$work/header"
  n=$(be16at $((10 + h)))
  cut_out $((12 + h)) "$n" > "$work/sig.der"
  openssl dgst -sha256 -verify "$key" -signature "$work/sig.der" "$work/header"
  grep -qx "target $target" "$work/header" || { echo "not for $target" >&2; exit 1; }
  cat "$work/header"
  tail -c +$((13 + h + n)) "$package" |
    $python -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompressobj().decompress(sys.stdin.buffer.read()))' \
      > "$work/unpacked"
  grep -qx "length $(stat -c %s "$work/unpacked")" "$work/header" || { echo "wrong length" >&2; exit 1; }
  grep -qx "sha256 $(sha256sum "$work/unpacked" | cut -c1-64)" "$work/header" || { echo "wrong content" >&2; exit 1; }
  echo "content matches the header"
  ;;
*)
  echo "usage: $0 pack|verify ..." >&2
  exit 2
  ;;
esac
