# Sourced by scripts/demo.sh and scripts/demo-windows.sh: the steps both
# demos take on the way to an update, over the folder $work (with web/upd,
# ftp/207033/html/upd and keys in it). Servers started here are noted in
# the array pids, for the demo's own cleanup to end.

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# demo_publish KVPUBLISH CLIENT SHELL: a fresh key pair in $work/keys, the
# client program and the shell file packed and signed with it, on both
# servers' folders.
demo_publish() {
  local kvpublish=$1 client=$2 shell=$3
  "$kvpublish" keygen "$work/keys/private.pem" "$work/keys/public.pem"
  "$kvpublish" pack "$client" kv32.exe "$work/keys/private.pem" "$work/web/upd/kv32.upd"
  "$kvpublish" pack "$shell" _shell "$work/keys/private.pem" "$work/web/upd/_shell.upd"
  cp "$work/web/upd/"*.upd "$work/ftp/207033/html/upd/"
}

# demo_start_servers [FTP SERVER OPTION...]: the web server over $work/web
# and the FTP server (user fleet, password demo-secret) over $work/ftp, both
# on loopback; sets http_port and ftp_port once both answer.
demo_start_servers() {
  http_port=$(free_port)
  /usr/bin/python3 -m http.server "$http_port" --bind 127.0.0.1 --directory "$work/web" \
    >"$work/http.log" 2>&1 &
  pids+=($!)
  mkfifo "$work/ftp.stdin"
  sleep infinity >"$work/ftp.stdin" &
  pids+=($!)
  /usr/bin/python3 "$root/tests/support/ftp_server.py" --root "$work/ftp" --user fleet \
    --password demo-secret "$@" <"$work/ftp.stdin" >"$work/ftp.out" 2>"$work/ftp.log" &
  pids+=($!)
  for _ in $(seq 1 200); do grep -q '^PORT' "$work/ftp.out" 2>/dev/null && break; sleep 0.05; done
  ftp_port=$(awk '/^PORT/ {print $2}' "$work/ftp.out")
  for _ in $(seq 1 200); do curl -s -o /dev/null "http://127.0.0.1:$http_port/" && break; sleep 0.05; done
  echo "   web: 127.0.0.1:$http_port   ftp: 127.0.0.1:$ftp_port"
}
