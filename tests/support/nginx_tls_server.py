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
import os
import shutil
import subprocess
import tempfile

from served_process import die_with_parent, free_port, serve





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

    def why_ended():
        with open(os.path.join(work, "error.log"), errors="replace") as log:
            return log.read().strip().replace("\n", " ")

    serve(server, port, work, "nginx", why_ended=why_ended)


if __name__ == "__main__":
    main()
