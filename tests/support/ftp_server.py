"""A loopback FTP server for tests: serves a folder to one account.

Prints "PORT <n>" once it listens on 127.0.0.1 (port 0 picks a free one)
and stops when its standard input closes, so it never outlives its test.
Run with /usr/bin/python3 (Debian's pyftpdlib).

For the tests of interrupted transfers it can refuse REST (--no-rest),
end every file early with a "226" as if it had been sent whole
(--cut-after), and note each RETR and the bytes each data connection sent
(--log: lines "RETR <path> <rest offset>" and "SENT <bytes>").
To make a transfer last long enough to be watched, it can send at a fixed
rate (--rate, bytes per second).
"""
import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def note(path, line):
    with open(path, "a") as out:
        out.write(line + "\n")


class CutFile:
    """A file that ends at a fixed offset, whatever its real length."""

    def __init__(self, real, end):
        self._real = real
        self._end = end

    def read(self, size=-1):
        left = max(0, self._end - self._real.tell())
        return self._real.read(left if size is None or size < 0 else min(size, left))

    def __getattr__(self, name):
        return getattr(self._real, name)


def with_transfer_options(base, args):
    from pyftpdlib.filesystems import AbstractedFS
    from pyftpdlib.handlers import ThrottledDTPHandler

    # The base's own data handler keeps a TLS server's data protected; a
    # throttled one is plain.
    data_base = ThrottledDTPHandler if args.rate > 0 else base.dtp_handler

    class CuttingFS(AbstractedFS):
        def open(self, filename, mode):
            real = AbstractedFS.open(self, filename, mode)
            return CutFile(real, args.cut_after) if args.cut_after >= 0 else real

    class CountingDTP(data_base):
        write_limit = max(args.rate, 0)

        def close(self):
            if not self._closed and args.log:
                note(args.log, "SENT %d" % self.tot_bytes_sent)
            data_base.close(self)

    class Handler(base):
        abstracted_fs = CuttingFS
        dtp_handler = CountingDTP
        # The kernel would send the whole file past the cut.
        use_sendfile = False

        def ftp_REST(self, line):
            if args.no_rest:
                self.respond("502 Command not implemented.")
                return
            return base.ftp_REST(self, line)

        def ftp_RETR(self, file):
            if args.log:
                note(args.log, "RETR %s %d" % (self.fs.fs2ftp(file), self._restart_position))
            return base.ftp_RETR(self, file)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls-cert", help="PEM holding certificate and key: offer TLS")
    parser.add_argument("--tls-required", action="store_true", help="refuse plain logins")
    parser.add_argument("--no-rest", action="store_true", help="answer REST as not implemented")
    parser.add_argument("--cut-after", type=int, default=-1,
                        help="files end after this many bytes, reported as sent whole")
    parser.add_argument("--log", help="file to note each RETR and the bytes sent in")
    parser.add_argument("--rate", type=int, default=0, help="send data at this many bytes a second")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")
    handler = FTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_FTPHandler

        handler = TLS_FTPHandler
        handler.certfile = args.tls_cert
        handler.tls_control_required = args.tls_required
        handler.tls_data_required = args.tls_required
    if args.no_rest or args.cut_after >= 0 or args.log or args.rate > 0:
        handler = with_transfer_options(handler, args)
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0  # answer a wrong password at once
    handler.passive_ports = None
    handler.banner = "test server ready"

    import logging

    logging.basicConfig(level=logging.CRITICAL)
    server = FTPServer(("127.0.0.1", args.port), handler)
    print("PORT %d" % server.address[1], flush=True)

    def stop_when_parent_goes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
