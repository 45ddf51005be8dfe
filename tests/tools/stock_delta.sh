#!/usr/bin/env bash
# Makes and checks deltas with stock tools only (openssl, coreutils, the zstd
# command line), exactly as docs/package-format.md shows.
#   stock_delta.sh make <old-file> <old-release> <new-file> <target-name> <private.pem> <out> <release>
#   stock_delta.sh verify <delta> <target-name> <public.pem> <installed-file>
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "$1" in
make)
  old=$2 from=$3 new=$4 target=$5 key=$6 out=$7 release=$8
  be16() { printf "$(printf '\\%03o\\%03o' $(($1 / 256)) $(($1 % 256)))"; }
  printf 'kvdelta 1\ntarget %s\nfrom-release %s\nfrom-sha256 %s\nrelease %s\nlength %s\nsha256 %s\nmethod zstd-patch-from\n' \
    "$target" "$from" "$(sha256sum "$old" | cut -c1-64)" \
    "$release" "$(stat -c %s "$new")" "$(sha256sum "$new" | cut -c1-64)" > "$work/header"
  openssl dgst -sha256 -sign "$key" -out "$work/sig.der" "$work/header"
  zstd -q -19 --patch-from="$old" "$new" -o "$work/patch"
  {
    printf 'KVDLT1\r\n'
    be16 "$(stat -c %s "$work/header")"; cat "$work/header"
    be16 "$(stat -c %s "$work/sig.der")"; cat "$work/sig.der"
    cat "$work/patch"
  } > "$out"
  ;;
verify)
  delta=$2 target=$3 key=$4 installed=$5
  be16at() { od -An -tu1 -j "$1" -N 2 "$delta" | awk '{ print $1 * 256 + $2 }'; }
  cut_out() { dd if="$delta" iflag=skip_bytes,count_bytes skip="$1" count="$2" status=none; }
  [ "$(head -c 8 "$delta")" = "$(printf 'KVDLT1\r\n')" ] || { echo "not a delta" >&2; exit 1; }
  h=$(be16at 8)
  cut_out 10 "$h" > "$work/header"
  n=$(be16at $((10 + h)))
  cut_out $((12 + h)) "$n" > "$work/sig.der"
  openssl dgst -sha256 -verify "$key" -signature "$work/sig.der" "$work/header"
  grep -qx "target $target" "$work/header" || { echo "not for $target" >&2; exit 1; }
  grep -qx "from-sha256 $(sha256sum "$installed" | cut -c1-64)" "$work/header" ||
    { echo "made from another file" >&2; exit 1; }
  cat "$work/header"
  tail -c +$((13 + h + n)) "$delta" > "$work/patch"
  zstd -q -d --patch-from="$installed" "$work/patch" -o "$work/made"
  grep -qx "length $(stat -c %s "$work/made")" "$work/header" || { echo "wrong length" >&2; exit 1; }
  grep -qx "sha256 $(sha256sum "$work/made" | cut -c1-64)" "$work/header" || { echo "wrong content" >&2; exit 1; }
  echo "made file matches the header"
  ;;
*)
  echo "usage: $0 make|verify ..." >&2
  exit 2
  ;;
esac
