#!/usr/bin/python3
"""A stand-in hub for the tray's probe: answers GET /api/hub/ping on 127.0.0.1 with one fixed reply.

ping_server.py PORT STATUS BODY [--delay S] [--body-delay S] [--chunked] [--no-length]
Writes "ready" to standard error once it listens."""
import argparse
import http.server
import socketserver
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("port", type=int)
parser.add_argument("status", type=int)
parser.add_argument("body")
parser.add_argument("--delay", type=float, default=0, help="seconds before the status line")
parser.add_argument("--body-delay", type=float, default=0, help="seconds between the headers and the body")
parser.add_argument("--chunked", action="store_true")
parser.add_argument("--no-length", action="store_true", help="end the body by closing the connection")
options = parser.parse_args()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        body = options.body.encode()
        time.sleep(options.delay)
        self.send_response(options.status)
        self.send_header("Content-Type", "application/json")
        if options.chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif options.no_length:
            self.send_header("Connection", "close")
        elif options.status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        time.sleep(options.body_delay)
        if options.status == 204:
            return
        if options.chunked:
            half = len(body) // 2
            for part in (body[:half], body[half:]):
                if part:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)
        if options.no_length:
            self.close_connection = True

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", options.port), Handler) as server:
    print("ready", file=sys.stderr, flush=True)
    server.serve_forever()
