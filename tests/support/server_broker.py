#!/usr/bin/python3
"""Starts loopback servers on behalf of a test program that cannot start
Linux programs itself (a Windows test under Wine).

Usage: server_broker.py COMMAND...

Listens on a free port of 127.0.0.1, runs COMMAND with KV_SERVER_BROKER
set to that port, and exits with COMMAND's status. Each connection to the
broker asks for one thing with one line and gets one line back:

  ftp ARGS...          tests/support/ftp_server.py ARGS -> "PORT <n>"
  misbehaving-ftp ARGS tests/support/misbehaving_ftp_server.py ARGS -> "PORT <n>"
  vsftpd ARGS...       tests/support/vsftpd_server.py ARGS -> "PORT <n>"
  http-script DIR      tests/support/http_script_server.py DIR -> "PORT <n>"
  http-files DIR       python's http.server serving DIR -> "PORT <n>"
  nginx-tls ARGS...    tests/support/nginx_tls_server.py ARGS -> "PORT <n>"
  tinyproxy ARGS...    tests/support/tinyproxy_server.py ARGS -> "PORT <n>"
  tls-cert FILE        a self-signed P-256 certificate for 127.0.0.1 and its
                       key, both written to FILE (PEM) -> "DONE"
  tls-ca DIR           a private certificate authority (DIR/ca.pem), a server
                       certificate it signed for IP 127.0.0.1 only, with its
                       key (DIR/server.pem), and an unrelated authority
                       (DIR/other-ca.pem) -> "DONE"
  kvpublish ARGS...    runs the publisher's tool of the Linux build (its path
                       in KV_KVPUBLISH) with ARGS -> "DONE", or
                       "ERROR <status>"; arguments hold no blanks
  read-only PATH       takes write permission away from the folder PATH
                       and everything in it, for everyone -> "DONE"
  writable PATH        gives it back to their owner -> "DONE"
  symlink TARGET LINK  a Unix symbolic link LINK to TARGET (both Linux paths,
                       quoted as a shell would; TARGET need not exist) -> "DONE"
  unlink LINK          removes the symbolic link LINK itself, if one is there
                       (Wine cannot remove one that leads to a folder)
                       -> "DONE"
                       (PATH, a Linux path, is the rest of the line and may
                       hold blanks; the broker must own what it changes)

A server lives until its connection closes (the test's server object
goes, or the test program dies); every server ends with the broker. An
unknown request or a server that does not start is answered "ERROR ...".
"""
import os
import re
import shlex
import socket
import stat
import subprocess
import sys
import threading

SUPPORT = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
CHILDREN = set()
CHILDREN_LOCK = threading.Lock()


def start(argv, port_pattern):
    child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    with CHILDREN_LOCK:
        CHILDREN.add(child)
    line = child.stdout.readline()
    match = re.search(port_pattern, line)
    if not match:
        stop(child)
        return None, "ERROR server did not start"
    return child, "PORT %s" % match.group(1)


def stop(child):
    # Asked first, so that a server that started servers of its own can
    # end them; killed when it does not end soon.
    try:
        child.terminate()
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
    except OSError:
        pass
    with CHILDREN_LOCK:
        CHILDREN.discard(child)


def make_cert(path):
    key = path + ".key"
    result = subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
         "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-keyout", key, "-out", path],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        return "ERROR openssl failed"
    with open(key) as k, open(path, "a") as out:
        out.write(k.read())
    os.remove(key)
    return "DONE"


def make_authority(folder):
    def run(*args):
        return subprocess.run(["openssl"] + list(args), cwd=folder, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    authority = ["-days", "2", "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign"]
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1\n")
    made = (run("req", "-x509", *ec, *authority, "-subj", "/CN=Fleet Update CA",
                "-keyout", "ca.key", "-out", "ca.pem")
            and run("req", "-x509", *ec, *authority, "-subj", "/CN=Fleet Update CA",
                    "-keyout", "other-ca.key", "-out", "other-ca.pem")
            and run("req", *ec, "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
                    "-out", "server.csr")
            and run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-days", "2", "-extfile", "server.ext",
                    "-out", "server.pem"))
    if not made:
        return "ERROR openssl failed"
    with open(os.path.join(folder, "server.key")) as k, \
            open(os.path.join(folder, "server.pem"), "a") as out:
        out.write(k.read())
    return "DONE"


def publish(args):
    tool = os.environ.get("KV_KVPUBLISH", "")
    # Effective rights: the unprivileged side may keep the right to enter
    # folders only root may, which a plain check of the real ids leaves out.
    if not os.access(tool, os.X_OK, effective_ids=True):
        return "ERROR no publisher's tool: set KV_KVPUBLISH (scripts/build-windows.sh builds one)"
    status = subprocess.call([tool] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return "DONE" if status == 0 else "ERROR %d" % status


def change_write_permission(top, writable):
    def change(path):
        mode = os.lstat(path).st_mode
        if stat.S_ISLNK(mode):
            return
        os.chmod(path, (mode | stat.S_IWUSR) if writable else (mode & ~0o222))

    if not os.path.isdir(top):
        return "ERROR not a folder"
    try:
        for folder, subfolders, files in os.walk(top):
            for name in subfolders + files:
                change(os.path.join(folder, name))
        change(top)
    except OSError as error:
        return "ERROR %s" % error
    return "DONE"


def serve(conn):
    child = None
    with conn:
        request = b""
        while not request.endswith(b"\n"):
            piece = conn.recv(4096)
            if not piece:
                return
            request += piece
        line = request.decode("utf-8").rstrip("\r\n")
        words = line.strip().split(" ")
        kind, args = words[0], words[1:]
        rest = line.partition(" ")[2]
        if kind == "ftp":
            child, answer = start([PYTHON, os.path.join(SUPPORT, "ftp_server.py")] + args,
                                  r"PORT (\d+)")
        elif kind == "misbehaving-ftp":
            child, answer = start([PYTHON, os.path.join(SUPPORT, "misbehaving_ftp_server.py")] + args,
                                  r"PORT (\d+)")
        elif kind == "vsftpd":
            child, answer = start([PYTHON, os.path.join(SUPPORT, "vsftpd_server.py")] + args,
                                  r"PORT (\d+)")
        elif kind in ("nginx-tls", "tinyproxy"):
            script = "%s_server.py" % kind.replace("-", "_")
            child, answer = start([PYTHON, os.path.join(SUPPORT, script)] + args, r"PORT (\d+)")
        elif kind == "http-script" and len(args) == 1:
            child, answer = start([PYTHON, os.path.join(SUPPORT, "http_script_server.py"),
                                   args[0]], r"^(\d+)")
        elif kind == "http-files" and len(args) == 1:
            child, answer = start(
                [PYTHON, "-u", "-c",
                 "import functools, http.server, sys\n"
                 "handler = functools.partial(http.server.SimpleHTTPRequestHandler,"
                 " directory=sys.argv[1])\n"
                 "handler.log_message = lambda *a: None\n"
                 "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
                 "print(server.server_address[1], flush=True)\n"
                 "server.serve_forever()\n", args[0]], r"^(\d+)")
        elif kind == "tls-cert" and len(args) == 1:
            answer = make_cert(args[0])
        elif kind == "tls-ca" and len(args) == 1:
            answer = make_authority(args[0])
        elif kind == "kvpublish" and args:
            answer = publish(args)
        elif kind == "symlink" and len(shlex.split(rest)) == 2:
            # Quoted as a shell would, for names with blanks (Program Files).
            target, link = shlex.split(rest)
            try:
                os.symlink(target, link)
                answer = "DONE"
            except OSError as error:
                answer = "ERROR %s" % error
        elif kind == "unlink" and len(args) == 1:
            if os.path.islink(args[0]):
                os.unlink(args[0])
            answer = "DONE"
        elif kind in ("read-only", "writable") and rest:
            answer = change_write_permission(rest, kind == "writable")
        else:
            answer = "ERROR unknown request"
        try:
            conn.sendall((answer + "\n").encode("utf-8"))
            # The server lives as long as the asking side keeps the line open.
            while child is not None and conn.recv(4096):
                pass
        except OSError:
            pass
        finally:
            if child is not None:
                stop(child)


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    env = dict(os.environ, KV_SERVER_BROKER=str(listener.getsockname()[1]))

    def accept_forever():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_forever, daemon=True).start()
    try:
        status = subprocess.call(sys.argv[1:], env=env)
    finally:
        listener.close()
        with CHILDREN_LOCK:
            left = list(CHILDREN)
        for child in left:
            stop(child)
    sys.exit(status)


if __name__ == "__main__":
    main()
