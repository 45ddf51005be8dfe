"""What the stand-alone server scripts share: a free loopback port, a
server that dies with its script, and the life of a served process:
"PORT <n>" once it accepts connections, stopped (and its work folder
removed) when standard input closes or the script is told to end."""
import ctypes
import os
import shutil
import signal
import socket
import sys
import threading
import time

READY_WITHIN_S = 30


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def die_with_parent():
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def serve(server, port, work, name, why_ended=lambda: "", kill=None):
    """Waits until `server` (a Popen) listens on `port`, says so, and
    stops it once the input closes. `why_ended` explains an early end;
    `kill` stops the server (its kill() when not given)."""
    stopping = threading.Lock()

    def stop(*_):
        if not stopping.acquire(blocking=False):
            return
        (kill or server.kill)()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    deadline = time.monotonic() + READY_WITHIN_S
    while True:
        if server.poll() is not None:
            why = why_ended()
            print("ERROR %s ended%s" % (name, ": " + why if why else ""), flush=True)
            shutil.rmtree(work, ignore_errors=True)
            sys.exit(1)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if time.monotonic() > deadline:
                print("ERROR %s did not listen" % name, flush=True)
                stop()
            time.sleep(0.05)
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    stop()
