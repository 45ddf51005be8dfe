"""A loopback FTP server that serves files the way a hostile or broken
server does, for the tests of a client's bounds.

Prints "PORT <n>" once it listens on 127.0.0.1 and stops when its standard
input closes, so it never outlives its test. Any user and password log in;
TLS is not offered. Files are read from --root. How the data connection
sends a file (--data):

  whole            the file, then the end (a well-behaved server)
  endless          the file, then filler bytes for as long as the client reads
  trickle          the first --head bytes of the file at once, then one byte
                   at a time, --rate bytes a second, never ending
  stall            the first --head bytes of the file, then nothing, with the
                   connection held open

--no-size answers SIZE as not implemented. --log notes "RETR /<path>
<offset>" for each transfer and "CLOSED <bytes>" when its data connection
ends, so a test can see that the client hung up.
"""
import argparse
import os
import socket
import sys
import threading


def note(path, line):
    if path:
        with open(path, "a") as out:
            out.write(line + "\n")


class Session:
    def __init__(self, conn, args):
        self.conn = conn
        self.args = args
        self.passive = None
        self.offset = 0
        self.data_thread = None
        self.data_conn = None
        self.stop_data = threading.Event()
        self.reply_lock = threading.Lock()

    def reply(self, line):
        with self.reply_lock:
            try:
                self.conn.sendall((line + "\r\n").encode("utf-8"))
            except OSError:
                pass

    def path_of(self, name):
        relative = name.lstrip("/")
        full = os.path.realpath(os.path.join(self.args.root, relative))
        root = os.path.realpath(self.args.root)
        return full if full.startswith(root + os.sep) and os.path.isfile(full) else None

    def open_passive(self):
        if self.passive:
            self.passive.close()
        self.passive = socket.socket()
        self.passive.bind(("127.0.0.1", 0))
        self.passive.listen(1)
        return self.passive.getsockname()[1]

    def send_file(self, data, path, content):
        sent = 0
        mode = self.args.data
        try:
            if mode in ("trickle", "stall"):
                piece = content[:self.args.head]
                data.sendall(piece)
                sent = len(piece)
            if mode == "trickle":
                gap = 1.0 / self.args.rate if self.args.rate > 0 else 1.0
                at = sent
                while not self.stop_data.is_set():
                    data.sendall(content[at:at + 1] or b"x")
                    sent += 1
                    at += 1
                    self.stop_data.wait(gap)
            elif mode == "stall":
                # Held open until the client gives up: a read of 0 bytes or
                # a reset means it hung up.
                data.recv(1)
            else:
                data.sendall(content)
                sent = len(content)
                if mode == "endless":
                    filler = bytes(range(256)) * 256
                    while not self.stop_data.is_set():
                        data.sendall(filler)
                        sent += len(filler)
        except OSError:
            pass
        finally:
            data.close()
            note(self.args.log, "CLOSED %d" % sent)
        if mode == "whole" and not self.stop_data.is_set():
            self.reply("226 Transfer complete.")

    def retrieve(self, name):
        path = self.path_of(name)
        if path is None or self.passive is None:
            self.reply("550 No such file.")
            return
        with open(path, "rb") as f:
            content = f.read()[self.offset:]
        note(self.args.log, "RETR /%s %d" % (name.lstrip("/"), self.offset))
        self.offset = 0
        self.reply("150 Opening data connection.")
        self.passive.settimeout(30)
        try:
            data, _ = self.passive.accept()
        except OSError:
            self.reply("425 No data connection.")
            return
        self.passive.close()
        self.passive = None
        self.data_conn = data
        self.stop_data.clear()
        self.data_thread = threading.Thread(target=self.send_file, args=(data, path, content),
                                            daemon=True)
        self.data_thread.start()

    def abort(self):
        self.stop_data.set()
        if self.data_conn is not None:
            try:
                self.data_conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.data_conn = None
        if self.data_thread is not None:
            self.data_thread.join(10)
            self.data_thread = None
        self.reply("426 Transfer aborted.")
        self.reply("226 Abort done.")

    def run(self):
        self.reply("220 hostile test server")
        pending = b""
        while True:
            try:
                piece = self.conn.recv(4096)
            except OSError:
                break
            if not piece:
                break
            pending += piece
            while b"\n" in pending:
                raw, pending = pending.split(b"\n", 1)
                line = raw.decode("utf-8", "replace").rstrip("\r")
                verb, _, arg = line.partition(" ")
                verb = verb.upper()
                if verb == "USER":
                    self.reply("331 Password please.")
                elif verb == "PASS":
                    self.reply("230 Logged in.")
                elif verb == "PWD":
                    self.reply('257 "/"')
                elif verb == "TYPE":
                    self.reply("200 Type set.")
                elif verb == "SIZE":
                    path = self.path_of(arg)
                    if self.args.no_size:
                        self.reply("502 Command not implemented.")
                    elif path is None:
                        self.reply("550 No such file.")
                    else:
                        self.reply("213 %d" % os.path.getsize(path))
                elif verb == "EPSV":
                    self.reply("229 Entering extended passive mode (|||%d|)" % self.open_passive())
                elif verb == "PASV":
                    port = self.open_passive()
                    self.reply("227 Entering passive mode (127,0,0,1,%d,%d)" % (port >> 8,
                                                                                  port & 255))
                elif verb == "REST":
                    self.offset = int(arg)
                    self.reply("350 Restarting.")
                elif verb == "RETR":
                    self.retrieve(arg)
                elif verb == "ABOR":
                    self.abort()
                elif verb == "NOOP":
                    self.reply("200 Ok.")
                elif verb == "QUIT":
                    self.reply("221 Bye.")
                    self.stop_data.set()
                    self.conn.close()
                    return
                else:
                    self.reply("502 Command not implemented.")
        self.stop_data.set()
        self.conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--data", choices=["whole", "endless", "trickle", "stall"],
                        default="whole")
    parser.add_argument("--rate", type=float, default=2, help="trickle: bytes a second")
    parser.add_argument("--head", type=int, default=0,
                        help="trickle, stall: bytes of the file sent at once first")
    parser.add_argument("--no-size", action="store_true")
    parser.add_argument("--log")
    # Taken for the same command line as ftp_server.py; any account logs in.
    parser.add_argument("--user")
    parser.add_argument("--password")
    args = parser.parse_args()

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    def stop_when_parent_goes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=Session(conn, args).run, daemon=True).start()


if __name__ == "__main__":
    main()
