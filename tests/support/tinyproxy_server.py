#!/usr/bin/python3
"""tinyproxy on loopback for the Windows tests, as a forward proxy.
Usage: tinyproxy_server.py --log FILE
Carries requests from 127.0.0.1 (CONNECT for https) and logs each one it
opens to FILE. Prints "PORT <n>" once it accepts connections, and stops it
when its standard input closes or it is told to end.
"""
import argparse
import os
import subprocess
import sys
import tempfile

from served_process import die_with_parent, free_port, serve

TINYPROXY = "/usr/bin/tinyproxy"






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
    serve(server, port, work, "tinyproxy")


if __name__ == "__main__":
    main()
