#!/usr/bin/env bash
# Fails when a Windows program in the given build folder imports a DLL that
# a plain Windows installation does not have (a MinGW runtime, zlib1.dll, ...):
# the programs must run as single files.
set -euo pipefail
dir=$1
system_dlls=(advapi32 bcrypt comctl32 comdlg32 crypt32 dnsapi gdi32 imm32 iphlpapi kernel32
             msvcrt ncrypt ntdll ole32 oleaut32 secur32 shell32 shlwapi user32 userenv
             uxtheme version wininet winmm ws2_32)
allowed=" ${system_dlls[*]} "
objdump=x86_64-w64-mingw32-objdump
bad=0
count=0
while IFS= read -r -d '' exe; do
  count=$((count + 1))
  while read -r dll; do
    lower=${dll,,}
    case $lower in api-ms-win-*) continue ;; esac
    if [[ $allowed != *" ${lower%.dll} "* ]]; then
      echo "$exe imports $dll, which Windows does not provide" >&2
      bad=1
    fi
  done < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(find "$dir" -path "$dir/wine-prefix*" -prune -o -name '*.exe' \
           -not -path '*/CMakeFiles/*' -print0)
if ((count == 0)); then
  echo "no Windows programs found in $dir" >&2
  exit 1
fi
((bad == 0)) && echo "$count Windows programs import only system DLLs"
exit $bad
