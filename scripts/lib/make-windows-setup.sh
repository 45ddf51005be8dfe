#!/usr/bin/env bash
# Makes KORVANDEL-setup.exe from built Windows programs:
#   make-windows-setup.sh OUT-DIR VERSION VERSION-TEXT PROGRAM.exe...
# copies the programs into OUT-DIR stripped of their debug information (the
# build's own copies keep it, for crash analysis; KV_STRIP names the strip
# tool, x86_64-w64-mingw32-strip by default), signs them when a code-signing key is
# configured (scripts/lib/sign-windows.sh says how), packs them with makensis
# (packaging/windows/korvandel-setup.nsi) into OUT-DIR/KORVANDEL-setup.exe
# and signs the setup the same way. The programs are signed before they
# are packed, so the installed ones carry their signatures too.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
version=$2
version_text=$3
shift 3
mkdir -p "$out"
out=$(cd "$out" && pwd)
programs=()
for program in "$@"; do
  name=$(basename "$program")
  case $name in
    KORVANDEL.exe | KORVANDEL-connect.exe | KORVANDEL-update-service.exe) ;;
    *) echo "make-windows-setup.sh: unknown program $name" >&2; exit 2 ;;
  esac
  # Stripped before signing: a signature covers the file as shipped.
  "${KV_STRIP:-x86_64-w64-mingw32-strip}" -o "$out/$name" "$program"
  programs+=("$out/$name")
done
for name in KORVANDEL.exe KORVANDEL-connect.exe KORVANDEL-update-service.exe; do
  [ -f "$out/$name" ] || { echo "make-windows-setup.sh: $name missing" >&2; exit 2; }
done
"$root/scripts/lib/sign-windows.sh" "${programs[@]}"
setup=$out/KORVANDEL-setup.exe
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 \
  -DPROGRAM_DIR="$out" -DOUT_FILE="$setup" -DSOURCE_DIR="$root" \
  -DVERSION="$version" -DVERSION_TEXT="$version_text" \
  "$root/packaging/windows/korvandel-setup.nsi"
"$root/scripts/lib/sign-windows.sh" "$setup"
