#!/usr/bin/env bash
# Writes the patch component's test files into the given folder, made with
# the stock zstd command line, so both builds decode what the documented
# recipe makes:
#   old      1 MiB of fixed pseudo-random bytes (an installed program)
#   new      old with a few stretches changed, one inserted, one cut out
#   patch    zstd --patch-from=old new
#   bomb     256 MiB of zeros as one small frame, no reference
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
/usr/bin/python3 - <<'PY'
import random
r = random.Random(29)
old = bytes(r.getrandbits(8) for _ in range(1 << 20))
new = bytearray(old)
for at in (1000, 300000, 700000):
    new[at:at + 500] = bytes(r.getrandbits(8) for _ in range(500))
new[500000:500000] = b"a new function" * 100
del new[900000:910000]
open("old", "wb").write(old)
open("new", "wb").write(bytes(new))
PY
zstd -q -f -19 --patch-from=old new -o patch
head -c 268435456 /dev/zero | zstd -q -f -1 -o bomb
