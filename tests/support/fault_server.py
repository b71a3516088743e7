#!/usr/bin/python3
"""An HTTPS server that misbehaves on request, for transfer tests.

Started by the FaultServer fixture (fault_server.h) as
    fault_server.py --cert CERT.pem --key KEY.pem
it binds a free port on 127.0.0.1, prints "port N" on its first output line
and serves until it is terminated. Every response closes its connection.
The request path picks the behaviour:

  /status/<code>[?body=TEXT]       that status with TEXT (default "status <code>\\n")
  /bytes?size=N                    200 with N bytes, byte i being i % 251
  /redirect?to=URL[&code=302]      a redirect to URL (relative or absolute), with a body
  /loop                            a redirect to itself
  /stall[?headers=0][&seconds=S]   headers announcing 100 bytes (none with headers=0), then silence for S s (30)
  /drip?interval_ms=I&bytes=N      N bytes, one every I ms
  /close-mid-body?bytes=N          announces 2N bytes, sends N, closes
  /endless[?max_bytes=M]           a body without length that goes on until the client leaves (or M bytes, 1 GiB)
  /flaky?key=K&failures=N[&code=503][&retry_after=S][&size=B]
                                   the first N requests for K get that status (with Retry-After: S), later ones B bytes
  /resumable?key=K&size=N&cut=M[&cuts=C][&ranges=0][&validator=etag|date|none]
                                   N bytes with a validator; the first C requests for K (1) are each cut after M bytes;
                                   later ones honour Range with If-Range (206 from there on) unless ranges=0
  (/flaky and /resumable serve the bytes of the file PATH instead with &file=PATH)
  /sent?key=K                      "<body bytes sent> <requests>" for K so far
  /headers                         the request's User-Agent and Cache-Control, one "Name: value" line each
"""

import argparse
import collections
import http.server
import socket
import ssl
import sys
import threading
import time
import urllib.parse


def pattern(size):
    return bytes(i % 251 for i in range(size))


def served_bytes(query, size):
    if "file" in query:
        with open(query["file"], "rb") as f:
            return f.read()
    return pattern(size)


# Per key: body bytes sent and requests seen.
sent = collections.defaultdict(lambda: [0, 0])
sent_lock = threading.Lock()


def tally(key, body_bytes, request=False):
    with sent_lock:
        entry = sent[key]
        entry[0] += body_bytes
        entry[1] += 1 if request else 0
        return entry[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("%s\n" % (fmt % args))

    def head(self, code, length=None, extra=()):
        self.send_response(code)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()

    def reply(self, code, body, extra=()):
        self.head(code, len(body), extra)
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        number = lambda name, default: int(query.get(name, default))
        self.close_connection = True
        path = url.path
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            body = query.get("body", "status %d\n" % code).encode("latin-1")
            self.reply(code, body)
        elif path == "/bytes":
            self.reply(200, pattern(number("size", 0)))
        elif path == "/redirect":
            target = query["to"]
            self.reply(number("code", 302), b"redirecting to " + target.encode("latin-1") + b"\n",
                       [("Location", target)])
        elif path == "/loop":
            self.reply(302, b"round and round\n", [("Location", "/loop")])
        elif path == "/stall":
            if query.get("headers", "1") != "0":
                self.head(200, 100)
            time.sleep(number("seconds", 30))
        elif path == "/drip":
            count = number("bytes", 10)
            interval = number("interval_ms", 200) / 1000.0
            self.head(200, count)
            for i in range(count):
                time.sleep(interval)
                self.wfile.write(bytes([ord("a") + i % 26]))
                self.wfile.flush()
        elif path == "/close-mid-body":
            count = number("bytes", 1000)
            self.head(200, 2 * count)
            self.wfile.write(pattern(count))
            self.wfile.flush()
        elif path == "/endless":
            left = number("max_bytes", 1 << 30)
            self.head(200)
            block = pattern(65536)
            try:
                while left > 0:
                    self.wfile.write(block[:left])
                    left -= len(block)
            except (OSError, ssl.SSLError):
                pass
        elif path == "/flaky":
            key = query["key"]
            seen = tally(key, 0, request=True)
            if seen <= number("failures", 1):
                extra = [("Retry-After", query["retry_after"])] if "retry_after" in query else []
                self.reply(number("code", 503), b"busy\n", extra)
            else:
                body = served_bytes(query, number("size", 100))
                tally(key, len(body))
                self.reply(200, body)
        elif path == "/resumable":
            self.resumable(query, number)
        elif path == "/headers":
            self.reply(200, ("User-Agent: %s\nCache-Control: %s\n" % (
                self.headers.get("User-Agent"), self.headers.get("Cache-Control"))).encode("latin-1"))
        elif path == "/sent":
            with sent_lock:
                entry = sent[query["key"]]
                self.reply(200, ("%d %d" % (entry[0], entry[1])).encode())
        else:
            self.reply(404, b"unknown fault\n")

    def resumable(self, query, number):
        key = query["key"]
        body = served_bytes(query, number("size", 1000))
        size = len(body)
        validator = query.get("validator", "etag")
        headers = []
        if validator == "etag":
            headers.append(("ETag", '"v1-%s"' % key))
            current = '"v1-%s"' % key
        elif validator == "date":
            current = "Sun, 06 Nov 1994 08:49:37 GMT"
            headers.append(("Last-Modified", current))
        else:
            current = None
        seen = tally(key, 0, request=True)
        start = 0
        requested = self.headers.get("Range")
        if (query.get("ranges", "1") != "0" and requested and requested.startswith("bytes=")
                and requested.endswith("-") and current is not None
                and self.headers.get("If-Range") == current):
            start = int(requested[len("bytes="):-1])
        if start >= size:
            self.reply(416, b"", [("Content-Range", "bytes */%d" % size)])
            return
        if start > 0:
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        else:
            self.send_response(200)
        self.send_header("Content-Length", str(size - start))
        self.send_header("Accept-Ranges", "bytes")
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        rest = body[start:]
        if seen <= number("cuts", 1):
            rest = rest[:number("cut", size // 2)]
        try:
            self.wfile.write(rest)
            self.wfile.flush()
            tally(key, len(rest))
        except (OSError, ssl.SSLError):
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Refused handshakes and clients leaving early are part of the tests.
        sys.stderr.write("connection ended: %s\n" % (sys.exc_info()[1],))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(("127.0.0.1", 0), Handler)
    # The handshake happens on the first read, in the request's own thread,
    # so one silent client cannot hold up the others.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
