#!/usr/bin/python3
"""A scripted HTTP server for tests: answers with exact bytes.

Usage: http_script_server.py ROUTE_DIR

Listens on a free port of 127.0.0.1 below 32768 (so that it also fits a
signed 16-bit proxy port) and prints the port on the first line of its
output. Each request's path picks the route file
ROUTE_DIR/<name>.json, where <name> is the path without its leading "/"
and with the other "/" turned into "_" (the query is ignored). A route:

  head        exact header block sent as it stands (CR LF included);
              without it a plain "200 OK" block is made for the body
  body        body text, or
  body_size   length of a generated body (byte i is pattern[i])
  range       honour "Range: bytes=N-" (default true; generated blocks only)
  drop_after  send only this many body bytes, then drop the connection
  stall_after send only this many body bytes, then keep the connection
              open without sending anything more
  rate        bytes per second to send the body at
  auth        "user:password" the request must carry as Basic credentials
  etag        an entity tag sent with generated blocks; a range whose If-Range
              names neither it nor the Last-Modified date is ignored (200)
  silent      accept the request and never answer
  delay       seconds to wait before answering

Every request's header block is appended to ROUTE_DIR/requests.log,
followed by a line "=====".
"""
import base64
import json
import os
import random
import socket
import socketserver
import sys
import threading
import time

ROUTE_DIR = sys.argv[1]
LOG_LOCK = threading.Lock()
PATTERN_BASE = bytes((i * 7 + 3) % 251 for i in range(251))
LAST_MODIFIED = "Wed, 01 Jan 2025 10:20:30 GMT"


def pattern(start, count):
    first = start % 251
    reps = (first + count) // 251 + 1
    return (PATTERN_BASE * reps)[first:first + count]


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data.split(b"\r\n\r\n", 1)[0].decode("latin-1")


def route_name(target):
    if "://" in target:  # the absolute form a proxy gets
        target = "/" + target.split("://", 1)[1].partition("/")[2]
    path = target.split("?", 1)[0]
    return path.lstrip("/").replace("/", "_") or "index"


def load_route(name):
    try:
        with open(os.path.join(ROUTE_DIR, name + ".json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def header_value(lines, name):
    for line in lines[1:]:
        key, _, value = line.partition(":")
        if key.strip().lower() == name:
            return value.strip()
    return None


def send_body(conn, body, route):
    stall = route.get("stall_after")
    if stall is not None:
        conn.sendall(body[:stall])
        time.sleep(30)
        return
    limit = route.get("drop_after")
    if limit is not None:
        body = body[:limit]
    rate = route.get("rate")
    step = 1024 if rate else 65536
    for i in range(0, len(body), step):
        conn.sendall(body[i:i + step])
        if rate:
            time.sleep(step / rate)
    if limit is not None:
        # An abrupt end: the client sees the connection reset mid-body.
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        head = read_head(conn)
        if head is None:
            return
        with LOG_LOCK, open(os.path.join(ROUTE_DIR, "requests.log"), "a",
                            encoding="latin-1") as log:
            log.write(head + "\n=====\n")
        lines = head.split("\r\n")
        method, target = (lines[0].split(" ") + ["", ""])[:2]
        route = load_route(route_name(target))
        if route is None:
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            return
        if route.get("silent"):
            time.sleep(30)
            return
        if "delay" in route:
            time.sleep(route["delay"])
        if "auth" in route:
            expected = "Basic " + base64.b64encode(route["auth"].encode()).decode()
            if header_value(lines, "authorization") != expected:
                conn.sendall(b"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                             b"realm=\"kv\"\r\nContent-Length: 0\r\n\r\n")
                return
        if "body_size" in route:
            size = route["body_size"]
            body = pattern(0, size)
        else:
            body = route.get("body", "").encode("latin-1")
            size = len(body)
        if "head" in route:
            conn.sendall(route["head"].encode("latin-1"))
        else:
            start = None
            wanted = header_value(lines, "range")
            if wanted and route.get("range", True) and wanted.startswith("bytes="):
                start = int(wanted[6:].split("-", 1)[0])
            if_range = header_value(lines, "if-range")
            if if_range is not None and if_range not in (route.get("etag"), LAST_MODIFIED):
                start = None
            if start is not None and start >= size:
                conn.sendall(("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */%d"
                              "\r\nContent-Length: 0\r\n\r\n" % size).encode())
                return
            if start is not None:
                body = body[start:]
                block = ("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes %d-%d/%d\r\n"
                         % (start, size - 1, size))
            else:
                block = "HTTP/1.1 200 OK\r\n"
            if "etag" in route:
                block += "ETag: %s\r\n" % route["etag"]
            block += "Content-Length: %d\r\nLast-Modified: %s\r\n\r\n" % (len(body), LAST_MODIFIED)
            conn.sendall(block.encode())
        if method != "HEAD":
            send_body(conn, body, route)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = None
    for _ in range(200):
        try:
            server = Server(("127.0.0.1", random.randint(20000, 32767)), Handler)
            break
        except OSError:
            continue
    if server is None:
        sys.exit("no free port")
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
