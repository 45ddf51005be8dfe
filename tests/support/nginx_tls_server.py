#!/usr/bin/python3
"""nginx on loopback for the Windows tests, serving a folder over HTTPS.
Usage: nginx_tls_server.py --root DIR --cert PEM --log FILE [--rate RATE]
                           [--account USER:PASSWORD (fleet:s3cret)]
PEM holds the server's certificate and its key. DIR is served at "/";
at RATE per connection (nginx's limit_rate, "1m" when not given) at
"/slow/", for cutting a transfer in its middle; and to the account only
(basic authentication) at "/private/". Every request is logged to FILE as
"port status "range" "if-range" sent-bytes uri user" once its answer
ends. Prints "PORT <n>" once nginx accepts connections, and stops it when
its standard input closes or it is told to end.
"""
import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

READY_WITHIN_S = 30


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def configuration(args, port, work):
    root = os.path.abspath(args.root)
    return "".join([
        "user root;\n" if os.geteuid() == 0 else "",
        "daemon off;\nmaster_process off;\nworker_processes 1;\n",
        "pid %s/nginx.pid;\nerror_log %s/error.log;\n" % (work, work),
        "events { worker_connections 256; }\n",
        "http {\n  sendfile on;\n",
        "  log_format kv '$server_port $status \"$http_range\" \"$http_if_range\" "
        "$body_bytes_sent $uri $remote_user';\n",
        "  access_log %s kv;\n" % os.path.abspath(args.log),
        "".join("  %s_temp_path %s/%s;\n" % (kind, work, kind)
                for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi")),
        "  server {\n    listen 127.0.0.1:%d ssl;\n" % port,
        "    ssl_certificate %s;\n    ssl_certificate_key %s;\n" % (args.cert, args.cert),
        "    root %s;\n" % root,
        "    location /slow/ { alias %s/; limit_rate %s; }\n" % (root, args.rate),
        "    location /private/ { alias %s/; auth_basic kv; auth_basic_user_file %s/users; }\n"
        % (root, work),
        "  }\n}\n",
    ])


def die_with_parent():
    # The server goes when this script goes, even when it is killed.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--rate", default="1m")
    parser.add_argument("--account", default="fleet:s3cret")
    args = parser.parse_args()
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    work = tempfile.mkdtemp(prefix="kv-nginx-tls-")
    user, _, password = args.account.partition(":")
    hashed = subprocess.run(["openssl", "passwd", "-apr1", password], capture_output=True,
                            text=True, check=True).stdout.strip()
    with open(os.path.join(work, "users"), "w") as users:
        users.write("%s:%s\n" % (user, hashed))
    port = free_port()
    config = os.path.join(work, "nginx.conf")
    with open(config, "w") as out:
        out.write(configuration(args, port, work))
    server = subprocess.Popen([nginx, "-e", work + "/error.log", "-p", work, "-c", config],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    stopping = threading.Lock()

    def stop(*_):
        if not stopping.acquire(blocking=False):
            return
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    deadline = time.monotonic() + READY_WITHIN_S
    while True:
        if server.poll() is not None:
            with open(os.path.join(work, "error.log"), errors="replace") as log:
                why = log.read().strip().replace("\n", " ")
            print("ERROR nginx ended: %s" % why, flush=True)
            shutil.rmtree(work, ignore_errors=True)
            sys.exit(1)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if time.monotonic() > deadline:
                print("ERROR nginx did not listen", flush=True)
                stop()
            time.sleep(0.05)
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    stop()


if __name__ == "__main__":
    main()
