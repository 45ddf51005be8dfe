#!/usr/bin/env bash
# The Windows program's whole update road on one Linux machine: installs
# what is needed, cross-builds KORVANDEL.exe, makes a private Wine prefix
# with version 1 of the Win32 sample client in C:\Program Files\KORVANDEL,
# serves signed version 2 packages from local web and FTP servers on
# loopback, imports the settings with `reg import`, stores the FTP password
# in the Credential Manager, and runs KORVANDEL.exe under Wine. With a
# display you answer the question yourself; without one it runs under
# Xvfb, answers Yes by itself and saves screenshots of the question, the
# progress window during the update and the started client in
# demo-output/windows/. Everything else is removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${KV_DEMO_INSIDE:-0}" != 1 ]; then
  "$root/scripts/lib/install-deps.sh"
  echo "== building the Windows programs (and the publisher's tool for this machine)"
  KV_WINDOWS_ARCHS=x86_64 "$root/scripts/build-windows.sh" "$root/build-windows" >/dev/null
  unattended=0
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then unattended=1; fi
  # Wine's server keeps the display it starts with: everything after this
  # point runs with the display (a private Xvfb when there is none).
  KV_DEMO_INSIDE=1 KV_DEMO_UNATTENDED=$unattended exec "$root/scripts/lib/with-display.sh" "$0" "$@"
fi

build=$root/build-windows
kvpublish=$root/build-windows-host/tools/kvpublish
out=$root/demo-output/windows
rm -rf "$out" && mkdir -p "$out"
work=$(mktemp -d /tmp/korvandel-windows-demo.XXXXXX)
prefix=$work/prefix
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$root/scripts/lib/wine-prefix.sh" stop "$prefix" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wine() { "$root/scripts/lib/wine-run.sh" "$prefix" "$@"; }
. "$root/scripts/lib/demo-road.sh"

echo "== making a private Wine prefix in $prefix"
"$root/scripts/lib/wine-prefix.sh" start "$prefix"
folder=$prefix/drive_c/Program\ Files/KORVANDEL
mkdir -p "$folder" "$work/web/upd" "$work/ftp/207033/html/upd" "$work/keys"

echo "== installing KORVANDEL.exe and version 1 of the sample client into C:\\Program Files\\KORVANDEL"
cp "$build/app/windows/KORVANDEL.exe" "$folder/KORVANDEL.exe"
cp "$build/sample/kv32_sample.exe" "$folder/kv32.exe"
printf 'shell file, version 1\r\n' > "$folder/_shell"

echo "== making signed version 2 packages"
# Version 2: the sample client with 6 MB that do not compress and a marker
# after it, so the transfer lasts long enough to be watched.
cp "$build/sample/kv32_sample.exe" "$work/kv32-v2.exe"
head -c $((6 * 1024 * 1024)) /dev/urandom >> "$work/kv32-v2.exe"
printf '\r\nKV32-SAMPLE-VERSION-2\r\n' >> "$work/kv32-v2.exe"
printf 'shell file, version 2\r\n' > "$work/shell-v2"
demo_publish "$kvpublish" "$work/kv32-v2.exe" "$work/shell-v2"

echo "== starting the web and FTP servers on loopback"
# 2 MB a second: slow enough to see the progress window at work.
demo_start_servers --rate $((2 * 1024 * 1024))

echo "== importing the settings (reg import of a UTF-16LE .reg file)"
key=$(grep -v -- '-----' "$work/keys/public.pem" | tr -d '\n')
printf '%s\r\n' \
  'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\QVD\KORVANDEL\General]' \
  '"AppPath"="C:\\Program Files\\KORVANDEL"' \
  '"AutoUpdate"="1"' '' \
  '[HKEY_CURRENT_USER\Software\QVD\KORVANDEL\Update]' \
  '"ServerHost"="127.0.0.1"' \
  "\"HttpPort\"=\"$http_port\"" \
  "\"FtpPort\"=\"$ftp_port\"" \
  '"FtpUser"="fleet"' \
  "\"PublisherKey\"=\"-----BEGIN PUBLIC KEY-----$key-----END PUBLIC KEY-----\"" '' \
  '[HKEY_CURRENT_USER\Software\QVD\KORVANDEL\Support]' \
  '"EMail"="support@example.com"' \
  '"Telephone"="+1 555 0100"' |
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } > "$work/settings.reg"
wine reg import 'Z:'"${work//\//\\}"'\settings.reg' >/dev/null 2>&1

echo "== storing the FTP password in the Credential Manager (cmdkey /generic:KORVANDEL/ftp/127.0.0.1 on Windows)"
wine "$build/sample/kv_store_credential.exe" KORVANDEL/ftp/127.0.0.1 fleet demo-secret

export KV32_ARGS_FILE='Z:'"${work//\//\\}"'\client-args.txt' KV32_EXIT_AFTER_MS=6000
record=$work/client-args.txt
program='C:\Program Files\KORVANDEL\KORVANDEL.exe'

# Saves the whole screen, cut to the part the program's windows cover.
shot() {
  import -window root "$work/screen.png" 2>/dev/null || return 0
  convert "$work/screen.png" -crop 720x520+280+252 +repage "$out/$1" 2>/dev/null || true
}

echo "== running: KORVANDEL.exe /fleet \"two  blanks\" (the client receives this text)"
status=0
if [ "${KV_DEMO_UNATTENDED:-0}" = 1 ]; then
  wine "$program" /fleet "two  blanks" 2>>"$work/wine.log" &
  run=$!
  if timeout 120 xdotool search --sync --onlyvisible --name 'Version Check' >/dev/null 2>&1; then
    sleep 0.5
    shot windows-question.png
    box=$(xdotool search --onlyvisible --name 'Version Check' | head -n1)
    xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" || true
    xdotool key --window "$box" Return
    xdotool key Return 2>/dev/null || true
    # The transfer: a picture once a good part of the client package is in.
    for _ in $(seq 1 300); do
      size=$(stat -c %s "$folder/kv32.upd.download" 2>/dev/null || echo 0)
      [ "$size" -gt $((3 * 1024 * 1024)) ] && break
      sleep 0.05
    done
    shot windows-progress.png
  fi
  for _ in $(seq 1 600); do [ -s "$record" ] && break; sleep 0.1; done
  # The client's window, wherever Wine put it.
  client=$(timeout 30 xdotool search --sync --onlyvisible --name 'Fleet Manager' | head -n1)
  sleep 0.5
  [ -n "$client" ] && import -window "$client" "$out/windows-client.png" 2>/dev/null || true
  wait "$run" || status=$?
else
  wine "$program" /fleet "two  blanks" 2>>"$work/wine.log" || status=$?
  for _ in $(seq 1 100); do [ -s "$record" ] && break; sleep 0.1; done
fi

echo "== result"
echo "   KORVANDEL.exe exit status: $status (0: the client was started)"
printf '   client command line: %s\n' "$(cat "$record" 2>/dev/null)"
if grep -q KV32-SAMPLE-VERSION-2 "$folder/kv32.exe"; then echo "   kv32.exe: version 2"; else echo "   kv32.exe: version 1"; fi
echo "   _shell:   $(tr -d '\r' <"$folder/_shell")"
[ "${KV_DEMO_UNATTENDED:-0}" = 1 ] && echo "   screenshots in $out: $(ls "$out" | tr '\n' ' ')"
grep -q KV32-SAMPLE-VERSION-2 "$folder/kv32.exe" && [ "$status" = 0 ] || { echo "the update did not arrive"; exit 1; }

echo "== running again: both packages are current now, so the client starts at once"
rm -f "$record"
again=0
timeout 60 "$root/scripts/lib/wine-run.sh" "$prefix" "$program" second-run 2>>"$work/wine.log" || again=$?
for _ in $(seq 1 100); do [ -s "$record" ] && break; sleep 0.1; done
printf '   exit status %s, client command line: %s\n' "$again" "$(cat "$record" 2>/dev/null)"
[ "$again" = 0 ]
