"""A loopback FTP server for tests: serves a folder to one account.

Prints "PORT <n>" once it listens on 127.0.0.1 (port 0 picks a free one)
and stops when its standard input closes, so it never outlives its test.
Run with /usr/bin/python3 (Debian's pyftpdlib).
"""
import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls-cert", help="PEM holding certificate and key: offer TLS")
    parser.add_argument("--tls-required", action="store_true", help="refuse plain logins")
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
