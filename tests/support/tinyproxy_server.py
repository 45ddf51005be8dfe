#!/usr/bin/python3
"""tinyproxy on loopback for the Windows tests, as a forward proxy.
Usage: tinyproxy_server.py --log FILE
Carries requests from 127.0.0.1 (CONNECT for https) and logs each one it
opens to FILE. Prints "PORT <n>" once it accepts connections, and stops it
when its standard input closes or it is told to end.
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
TINYPROXY = "/usr/bin/tinyproxy"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def die_with_parent():
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    if not os.access(TINYPROXY, os.X_OK):
        print("ERROR tinyproxy is not installed", flush=True)
        sys.exit(1)
    work = tempfile.mkdtemp(prefix="kv-tinyproxy-")
    port = free_port()
    config = os.path.join(work, "tinyproxy.conf")
    with open(config, "w") as out:
        out.write("Port %d\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\n"
                  "LogLevel Connect\nMaxClients 100\nLogFile \"%s\"\n"
                  % (port, os.path.abspath(args.log)))
    server = subprocess.Popen([TINYPROXY, "-d", "-c", config], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              preexec_fn=die_with_parent)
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
            print("ERROR tinyproxy ended", flush=True)
            shutil.rmtree(work, ignore_errors=True)
            sys.exit(1)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if time.monotonic() > deadline:
                print("ERROR tinyproxy did not listen", flush=True)
                stop()
            time.sleep(0.05)
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    stop()


if __name__ == "__main__":
    main()
