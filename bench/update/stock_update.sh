#!/usr/bin/env bash
# The same update done by stock tools: fetch the package over FTP, check
# its signed header, inflate its zlib stream, check the content against the
# header, move the result in place.
#   stock_update.sh <ftp-url> <user:password-file> <package> <target> <public.pem>
set -euo pipefail
url=$1 netrc=$2 package=$3 target=$4 key=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

curl -s --netrc-file "$netrc" -o "$package" "$url"
# The front first: the signed header, checked before anything is unpacked.
be16at() { od -An -tu1 -j "$1" -N 2 "$package" | awk '{ print $1 * 256 + $2 }'; }
cut_out() { dd if="$package" iflag=skip_bytes,count_bytes skip="$1" count="$2" status=none; }
h=$(be16at 8)
cut_out 10 "$h" > "$work/header"
n=$(be16at $((10 + h)))
cut_out $((12 + h)) "$n" > "$work/sig.der"
openssl dgst -sha256 -verify "$key" -signature "$work/sig.der" "$work/header" > /dev/null
tail -c +$((13 + h + n)) "$package" | /usr/bin/python3 -c '
import sys, zlib
d = zlib.decompressobj()
with open(sys.argv[1], "wb") as dst:
    while not d.eof:
        chunk = sys.stdin.buffer.read(1 << 16)
        if not chunk:
            sys.exit("truncated")
        dst.write(d.decompress(chunk))
' "$target.new"
grep -qx "sha256 $(sha256sum "$target.new" | cut -c1-64)" "$work/header"
sync "$target.new"  # the flush the launcher does before its rename
mv "$target.new" "$target"
