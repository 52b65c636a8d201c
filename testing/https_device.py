#!/usr/bin/python3
"""A device's HTTPS server at several addresses, each with a certificate for the same name: the LAN
device, and a server elsewhere whose owner holds a valid certificate for the name it points there.

Usage: https_device.py CERTS NAMES ADDRESS:PORT...

CERTS is a folder; when it holds no ca.pem a test authority is made there (ca.pem) with a
certificate for the comma-separated NAMES signed by it, with the openssl tool. Clients trust
ca.pem. Every request, of any method, is answered 200 with a JSON body {"at": ADDRESS:PORT,
"method", "path", "host", "body"}, except one to /redirect?to=URL, answered 307 to URL. Standard
error gets "CONNECTION ADDRESS:PORT" for each connection taken, before its handshake, and
"REQUEST ADDRESS:PORT METHOD PATH" for each request, before its answer, with one
"HEADER name: value" line for each of its headers; "https device ready" once every address listens.
"""

import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import urllib.parse


def make_certificates(certs, names):
    ca_key, ca = os.path.join(certs, "ca.key"), os.path.join(certs, "ca.pem")
    key, csr, cert = (os.path.join(certs, n) for n in ("device.key", "device.csr", "device.pem"))
    ext = os.path.join(certs, "device.ext")
    if os.path.exists(ca) and os.path.exists(cert):
        return key, cert
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)
    run("req", "-x509", *ec, "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Saltwhistler test devices",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=" + names[0])
    with open(ext, "w") as f:
        f.write("subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                % ",".join("DNS:" + name for name in names))
    run("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert, "-days", "2",
        "-extfile", ext)
    return key, cert


lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        at = "%s:%d" % self.server.server_address[:2]
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        with lock:
            sys.stderr.write("REQUEST %s %s %s\n" % (at, self.command, self.path))
            for name, value in self.headers.items():
                sys.stderr.write("HEADER %s: %s\n" % (name, value))
            sys.stderr.flush()
        answer = json.dumps({"at": at, "method": self.command, "path": self.path, "host": self.headers.get("Host"),
                             "body": body}).encode()
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/redirect":
            self.send_response(307)
            self.send_header("Location", urllib.parse.parse_qs(url.query)["to"][0])
        else:
            self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(answer)
        self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    tls = None

    def server_bind(self):
        # No reverse lookup of the bound address: the test's network has no name service for it.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def get_request(self):
        raw, peer = self.socket.accept()
        with lock:
            sys.stderr.write("CONNECTION %s:%d\n" % self.server_address[:2])
            sys.stderr.flush()
        raw.settimeout(30)
        return self.tls.wrap_socket(raw, server_side=True), peer


def main():
    certs, names, addresses = sys.argv[1], sys.argv[2].split(","), sys.argv[3:]
    key, cert = make_certificates(certs, names)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(cert, key)
    servers = []
    for address in addresses:
        host, port = address.rsplit(":", 1)
        server = Server((host, int(port)), Handler)
        server.tls = tls
        servers.append(server)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stderr.write("https device ready\n")
    sys.stderr.flush()
    threading.Event().wait()


if __name__ == "__main__":
    main()
