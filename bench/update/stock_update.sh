#!/usr/bin/env bash
# The same update done by stock tools: fetch the package over FTP, inflate
# its zlib stream, check the signature block, move the result in place.
#   stock_update.sh <ftp-url> <user:password-file> <package> <target> <public.pem>
set -euo pipefail
url=$1 netrc=$2 package=$3 target=$4 key=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

curl -s --netrc-file "$netrc" -o "$package" "$url"
/usr/bin/python3 -c '
import sys, zlib
d = zlib.decompressobj()
with open(sys.argv[1], "rb") as src, open(sys.argv[2], "wb") as dst:
    while not d.eof:
        chunk = src.read(1 << 16)
        if not chunk:
            sys.exit("truncated")
        dst.write(d.decompress(chunk))
' "$package" "$target.new"
read -r hi lo < <(tail -c 10 "$package" | head -c 2 | od -An -tu1)
n=$((hi * 256 + lo))
tail -c $((n + 10)) "$package" | head -c "$n" > "$work/sig.der"
printf 'kvpackage 1\ntarget %s\nsha256 %s\n' kv32.exe "$(sha256sum "$target.new" | cut -c1-64)" \
  > "$work/message"
openssl dgst -sha256 -verify "$key" -signature "$work/sig.der" "$work/message" > /dev/null
sync "$target.new"  # the flush the launcher does before its rename
mv "$target.new" "$target"
