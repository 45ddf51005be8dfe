"""A loopback FTP server that misbehaves the way a hostile or broken
update server would, for the tests of transfer bounds and time-outs.

Speaks just enough FTP for a client to log in (any account) and fetch a
file over a passive data connection. Files come from --root; a missing
one is answered 550. What RETR sends depends on --mode:

  endless  the file, then zero bytes without end; SIZE is not answered
  trickle  the first --head bytes of the file at once, the rest at
           --rate bytes a second (default 2)
  stall    the first --head bytes of the file (default 1000), then
           nothing, with both connections left open

Prints "PORT <n>" once it listens on 127.0.0.1 and stops when its
standard input closes, so it never outlives its test. Each RETR is noted
in --log as "RETR <path> <rest offset>".
"""
import argparse
import os
import socket
import sys
import threading
import time


def serve_data(args, listener, data, offset):
    try:
        listener.settimeout(30)
        conn, _ = listener.accept()
    except OSError:
        return
    finally:
        listener.close()
    try:
        if args.mode == "endless":
            conn.sendall(data[offset:])
            block = bytes(64 * 1024)
            while True:
                conn.sendall(block)
        elif args.mode == "trickle":
            conn.sendall(data[offset:args.head])
            for i in range(max(offset, args.head), len(data)):
                conn.sendall(data[i:i + 1])
                time.sleep(1.0 / args.rate)
        elif args.mode == "stall":
            conn.sendall(data[offset:args.head])
            while conn.recv(1024):
                pass
    except OSError:
        pass
    finally:
        conn.close()


def handle(args, control):
    out = control.makefile("wb", buffering=0)

    def reply(line):
        out.write((line + "\r\n").encode())

    reply("220 ready")
    rest = 0
    listener = None
    for raw in control.makefile("rb"):
        line = raw.decode("latin-1").rstrip("\r\n")
        verb, _, argument = line.partition(" ")
        verb = verb.upper()
        if verb == "USER":
            reply("331 password please")
        elif verb == "PASS":
            reply("230 logged in")
        elif verb == "PWD":
            reply('257 "/"')
        elif verb == "TYPE":
            reply("200 type set")
        elif verb == "REST":
            rest = int(argument)
            reply("350 restarting")
        elif verb == "SIZE":
            path = os.path.join(args.root, argument.lstrip("/"))
            if args.mode == "endless":
                reply("502 not implemented")
            elif os.path.isfile(path):
                reply("213 %d" % os.path.getsize(path))
            else:
                reply("550 no such file")
        elif verb in ("EPSV", "PASV"):
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            if verb == "EPSV":
                reply("229 passive (|||%d|)" % port)
            else:
                reply("227 passive (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
        elif verb == "RETR":
            path = os.path.join(args.root, argument.lstrip("/"))
            if not os.path.isfile(path) or listener is None:
                reply("550 no such file")
                continue
            if args.log:
                with open(args.log, "a") as log:
                    log.write("RETR /%s %d\n" % (argument.lstrip("/"), rest))
            with open(path, "rb") as f:
                data = f.read()
            reply("150 sending")
            worker = threading.Thread(target=serve_data, args=(args, listener, data, rest),
                                      daemon=True)
            worker.start()
            listener = None
            rest = 0
            worker.join()
            reply("226 done")
        elif verb == "QUIT":
            reply("221 bye")
            break
        else:
            reply("502 not implemented")
    control.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--mode", choices=["endless", "trickle", "stall"], required=True)
    parser.add_argument("--rate", type=float, default=2)
    parser.add_argument("--head", type=int, default=1000)
    parser.add_argument("--log")
    args = parser.parse_args()

    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print("PORT %d" % server.getsockname()[1], flush=True)

    def stop_when_parent_goes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    while True:
        control, _ = server.accept()
        threading.Thread(target=handle, args=(args, control), daemon=True).start()


if __name__ == "__main__":
    main()
