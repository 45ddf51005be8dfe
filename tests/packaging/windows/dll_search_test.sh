#!/usr/bin/env bash
# The programs as packed into the setup carry a load-configuration directory
# whose DependentLoadFlags keep the DLLs they import to the system folder
# (LOAD_LIBRARY_SEARCH_SYSTEM32, 0x800):
#   dll_search_test.sh SOURCE-DIR PROGRAM.exe...
# objdump reads the image's directory entry; the project's reader reads the
# field the entry points at.
set -euo pipefail
root=$1
shift
fail() { echo "FAIL: $*" >&2; exit 1; }
for program in "$@"; do
  name=$(basename "$program")
  entry=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^Entry a \([0-9a-f]*\) \([0-9a-f]*\) Load Configuration Directory$/\1 \2/p')
  [ -n "$entry" ] || fail "$name: objdump shows no load configuration entry"
  read -r rva size <<<"$entry"
  (( 16#$rva != 0 && 16#$size != 0 )) || fail "$name: the load configuration entry is empty ($entry)"
  shown=$(python3 "$root/scripts/lib/pe-load-config.py" show "$program")
  grep -qx "LoadConfigEntry 0x$(printf '%x' $((16#$rva))) $((16#$size))" <<<"$shown" ||
    fail "$name: the reader and objdump disagree: $shown / $entry"
  grep -qx "Size $((16#$size))" <<<"$shown" || fail "$name: the directory's own size differs: $shown"
  grep -qx "DependentLoadFlags 0x0800" <<<"$shown" || fail "$name: $shown"
  echo "$name: load configuration at 0x$rva, DependentLoadFlags 0x0800"
done
