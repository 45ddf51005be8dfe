#!/usr/bin/env bash
# Everything on one machine: installs what is needed, builds, stages a
# drive folder with version 1 of the sample client and shell file, serves
# signed version 2 packages from local web and FTP servers on loopback, and
# runs the launcher against them. With a display you answer the question
# yourself; without one it runs under Xvfb, answers Yes by itself and saves
# screenshots of the progress window. Everything is removed afterwards
# (the screenshots stay in demo-output/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/lib/install-deps.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null
build=$root/build
out=$root/demo-output
# Only this demo's pictures: the Windows demo keeps its own in windows/.
mkdir -p "$out" && rm -f "$out"/*.png

work=$(mktemp -d /tmp/korvandel-demo.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$root/scripts/lib/demo-road.sh"

echo "== staging version 1 in $work/drive_c"
folder=$work/drive_c/Program\ Files/KORVANDEL
mkdir -p "$folder" "$work/home" "$work/web/upd" "$work/ftp/207033/html/upd" "$work/keys"
cp "$build/sample/kv32_sample" "$folder/kv32.exe"
printf 'shell file, version 1\n' > "$folder/_shell"

echo "== making signed version 2 packages"
cp "$build/sample/kv32_sample" "$work/kv32-v2.exe"
printf '\nKV32-SAMPLE-VERSION-2\n' >> "$work/kv32-v2.exe"   # trailing bytes: a program that differs
printf 'shell file, version 2\n' > "$work/shell-v2"
demo_publish "$build/tools/kvpublish" "$work/kv32-v2.exe" "$work/shell-v2"

echo "== starting the web and FTP servers on loopback"
demo_start_servers

# The FTP password lives in the user's private .netrc, never in the settings.
printf 'machine 127.0.0.1 login fleet password demo-secret\n' > "$work/home/.netrc"
chmod 600 "$work/home/.netrc"
key=$(grep -v -- '-----' "$work/keys/public.pem" | tr -d '\n')
cat > "$work/registry.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\General]
"AutoUpdate"="1"

[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Update]
"ServerHost"="127.0.0.1"
"HttpPort"="$http_port"
"FtpPort"="$ftp_port"
"FtpUser"="fleet"
"PublisherKey"="-----BEGIN PUBLIC KEY-----$key-----END PUBLIC KEY-----"

[HKEY_CURRENT_USER\\Software\\QVD\\KORVANDEL\\Support]
"EMail"="support@example.com"
"Telephone"="+1 555 0100"
REG

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export KORVANDEL_DRIVE_C=$work/drive_c KORVANDEL_REGISTRY_FILE=$work/registry.reg
export KV32_ARGS_FILE=$work/client-args KV32_EXIT_AFTER_MS=4000

unattended=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then unattended=1; fi
echo "== running: KORVANDEL /fleet \"two  blanks\" (the client receives these arguments)"
status=0
if [ $unattended = 1 ]; then
  KV_DEMO_SHOTS=$out "$root/scripts/lib/with-display.sh" "$root/scripts/lib/demo-unattended.sh" \
    "$build/app/linux/launcher/KORVANDEL" /fleet "two  blanks" 2>>"$work/launcher.log" || status=$?
else
  "$build/app/linux/launcher/KORVANDEL" /fleet "two  blanks" 2>>"$work/launcher.log" || status=$?
fi

echo "== result"
echo "   launcher exit status: $status (0: the client was started)"
sleep 0.5
printf '   client received:'; tr '\0' '\n' <"$work/client-args" | sed 's/.*/ [&]/' | tr -d '\n'; echo
if grep -q KV32-SAMPLE-VERSION-2 "$folder/kv32.exe"; then echo "   kv32.exe: version 2"; else echo "   kv32.exe: version 1"; fi
echo "   _shell:   $(cat "$folder/_shell")"
[ $unattended = 1 ] && echo "   screenshots in $out: $(ls "$out" | tr '\n' ' ')"
grep -q KV32-SAMPLE-VERSION-2 "$folder/kv32.exe" && [ "$status" = 0 ] || { echo "the update did not arrive"; exit 1; }

echo "== running again: both packages are current now, so the client starts at once"
rm -f "$work/client-args"
again=0
timeout 30 "$root/scripts/lib/with-display.sh" "$build/app/linux/launcher/KORVANDEL" second-run \
  2>>"$work/launcher.log" || again=$?
sleep 0.5
printf '   exit status %s, client received:' "$again"; tr '\0' '\n' <"$work/client-args" | sed 's/.*/ [&]/' | tr -d '\n'; echo
[ "$again" = 0 ]
