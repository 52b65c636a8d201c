#!/usr/bin/python3
"""An HTTPS file host on loopback: the release host and the web app's channel of the test build.

Usage: fake_release_host.py PORTS ROOT CERTS

On each of the comma-separated PORTS, on 127.0.0.1 and on 127.0.0.2 (a second host for tests of
what crosses from one host to another), serves GET for the files under ROOT, each path as it is.
Beside a file name, a file with one of these suffixes changes its answer:
  NAME.redirect   302 to the location it holds (NAME need not exist)
  NAME.status     that status with an empty body
  NAME.declare    the header claims that many bytes, then the connection closes (no body)
  NAME.chunked    NAME is sent with chunked encoding, no length declared
  NAME.stall      NAME's length is declared and its first half sent, then nothing more
  NAME.echo       200 with the request's header lines as the body (NAME need not exist)
Anything else answers 404. Every request is written to standard error as "GET <path>".

CERTS is a folder; when it holds no ca.pem the host makes a test authority there (ca.pem) and a
certificate for 127.0.0.1 and 127.0.0.2 signed by it, with the openssl tool. Clients trust ca.pem.
"""

import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def make_certificates(certs):
    ca_key, ca = os.path.join(certs, "ca.key"), os.path.join(certs, "ca.pem")
    key, csr, cert = (os.path.join(certs, n) for n in ("host.key", "host.csr", "host.pem"))
    ext = os.path.join(certs, "host.ext")
    if os.path.exists(ca) and os.path.exists(cert):
        return key, cert
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)
    run("req", "-x509", *ec, "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Saltwhistler test authority",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,IP:127.0.0.2\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert, "-days", "2",
        "-extfile", ext)
    return key, cert


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        sys.stderr.write("GET %s\n" % path)
        sys.stderr.flush()
        local = os.path.normpath(os.path.join(self.root, path.lstrip("/")))
        if not local.startswith(os.path.abspath(self.root)):
            return self.answer(404)
        self.close_connection = True
        if os.path.isfile(local + ".redirect"):
            with open(local + ".redirect") as f:
                return self.answer(302, headers=[("Location", f.read().strip())])
        if os.path.isfile(local + ".echo"):
            return self.answer(200, str(self.headers).encode(), [("Content-Type", "text/plain")])
        if os.path.isfile(local + ".status"):
            with open(local + ".status") as f:
                return self.answer(int(f.read().strip()))
        if os.path.isfile(local + ".declare"):
            with open(local + ".declare") as f:
                length = f.read().strip()
            self.send_response(200)
            self.send_header("Content-Length", length)
            self.end_headers()
            return
        if not os.path.isfile(local):
            return self.answer(404, b"not here\n")
        with open(local, "rb") as f:
            body = f.read()
        if os.path.isfile(local + ".stall"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            time.sleep(600)
            return
        if os.path.isfile(local + ".chunked"):
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(body), 65536):
                piece = body[start:start + 65536]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        self.answer(200, body, [("Content-Type", "application/octet-stream")])


class Server(http.server.ThreadingHTTPServer):
    def server_bind(self):
        # Without the reverse lookup of the bound address that HTTPServer makes: the test's network
        # has no name service, and the lookup of 127.0.0.2 would wait for it to time out.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def main():
    ports, root, certs = [int(p) for p in sys.argv[1].split(",")], os.path.abspath(sys.argv[2]), sys.argv[3]
    os.makedirs(certs, exist_ok=True)
    key, cert = make_certificates(certs)
    Handler.root = root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    servers = []
    for port in ports:
        for address in ("127.0.0.1", "127.0.0.2"):
            server = Server((address, port), Handler)
            server.socket = context.wrap_socket(server.socket, server_side=True)
            servers.append(server)
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stderr.write("release host ready\n")
    sys.stderr.flush()
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
