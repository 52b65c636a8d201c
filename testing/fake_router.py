"""A fake Peplink or Cradlepoint router: their REST APIs over HTTPS (and plain HTTP), recording
every request, for the tests of the hub's router clients.

usage: fake_router.py peplink|cradlepoint <cert.pem> <key.pem> <https port or 0> [plain port]

Prints "ready <https port> <control port> <plain port or 0>" on stderr. The control port (plain
HTTP, not part of the router) takes:
  POST /setup     {"user", "password", "data": {path: payload}, "answers": {"METHOD path": [answer…]},
                   "cookies": [Set-Cookie value…], "lose_sessions": n}
                  an answer is {"status", "body" (JSON value) or "text", "headers": [[name, value]…]};
                  scripted answers are used in order, the last one repeating. A Cradlepoint reads
                  and changes a path inside a stored value as its configuration tree does.
  GET  /requests  every router request since the last setup: method, path, headers, body.
"""

import base64
import http.server
import json
import secrets
import ssl
import sys
import threading
import urllib.parse

mode = sys.argv[1]
lock = threading.Lock()
state = {}


def reset(setup):
    state.clear()
    state.update({
        "user": setup.get("user", "admin"),
        "password": setup.get("password", "secret"),
        "data": setup.get("data", {}),
        "answers": setup.get("answers", {}),
        "cookies": setup.get("cookies"),
        "lose_sessions": setup.get("lose_sessions", 0),
        "sessions": set(),
        "requests": [],
    })


reset({})


def config_node(path):
    """The stored path that holds `path` (itself or its nearest ancestor) and the steps below it."""
    steps = []
    while path not in state["data"] and "/" in path.strip("/"):
        path, _, step = path.rpartition("/")
        steps.insert(0, step)
    return (path, steps) if path in state["data"] else (None, [])


def walk(node, step):
    return node[int(step)] if isinstance(node, list) else node[step]


def get_config(path):
    """Like the router's config tree: a path inside a stored value reads the value there."""
    base, steps = config_node(path)
    if base is None:
        return None
    node = state["data"][base]
    try:
        for step in steps:
            node = walk(node, step)
    except (KeyError, IndexError, ValueError, TypeError):
        return None
    return node


def put_config(path, value):
    """A PUT inside a stored value changes it there; any other path is stored as it is."""
    base, steps = config_node(path)
    if base is None or not steps:
        state["data"][path] = value
        return
    node = state["data"][base]
    try:
        for step in steps[:-1]:
            node = walk(node, step)
        if isinstance(node, list):
            node[int(steps[-1])] = value
        else:
            node[steps[-1]] = value
    except (KeyError, IndexError, ValueError, TypeError):
        state["data"][path] = value


class Router(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=None, text=None, headers=()):
        data = text.encode("utf-8", "surrogateescape") if text is not None else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n).decode("utf-8", "replace") if n else ""
        with lock:
            state["requests"].append({"method": self.command, "path": self.path, "body": body,
                                      "headers": [[k, v] for k, v in self.headers.items()]})
            scripted = state["answers"].get(self.command + " " + self.path)
            answer = None
            if scripted:
                answer = scripted.pop(0) if len(scripted) > 1 else scripted[0]
        if answer is not None:
            return self.send(answer.get("status", 200), answer.get("body"), answer.get("text"),
                             answer.get("headers", []))
        if mode == "peplink":
            return self.peplink(body)
        return self.cradlepoint(body)

    def peplink(self, body):
        path = self.path
        if self.command == "POST" and path == "/api/login":
            try:
                creds = json.loads(body)
            except ValueError:
                return self.send(400, {"stat": "fail", "code": 400, "message": "bad body"})
            if creds.get("username") != state["user"] or creds.get("password") != state["password"]:
                return self.send(200, {"stat": "fail", "code": 401, "message": " Invalid username or password "})
            token = secrets.token_hex(8)
            with lock:
                state["sessions"].add(token)
                cookies = state["cookies"]
            if cookies is None:
                cookies = ["bauth=%s; Path=/; HttpOnly" % token]
            else:
                cookies = [c.replace("TOKEN", token) for c in cookies]
            return self.send(200, {"stat": "ok"}, headers=[("Set-Cookie", c) for c in cookies])
        cookie = self.headers.get("Cookie") or ""
        with lock:
            known = any(("bauth=" + t) in cookie or t in cookie for t in state["sessions"])
            if known and state["lose_sessions"] > 0:
                state["lose_sessions"] -= 1
                state["sessions"].clear()
                known = False
            payload = state["data"].get(path)
        if not known:
            return self.send(200, {"stat": "fail", "code": 401, "message": "Unauthorized"})
        if payload is None:
            return self.send(200, {"stat": "fail", "code": 404, "message": "API not found"})
        return self.send(200, {"stat": "ok", "response": payload})

    def cradlepoint(self, body):
        expected = "Basic " + base64.b64encode(
            ("%s:%s" % (state["user"], state["password"])).encode()).decode()
        if self.headers.get("Authorization") != expected:
            return self.send(401, text="Unauthorized")
        path = self.path
        if self.command == "PUT":
            form = urllib.parse.parse_qs(body, keep_blank_values=True)
            value = json.loads(form["data"][0])
            with lock:
                put_config(path, value)
            return self.send(200, {"success": True, "data": value})
        with lock:
            payload = get_config(path)
        if payload is None:
            return self.send(200, {"success": False, "data": {"exception": "key", "key": path}})
        return self.send(200, {"success": True, "data": payload})

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


class Control(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        n = int(self.headers.get("Content-Length") or 0)
        with lock:
            reset(json.loads(self.rfile.read(n) or b"{}"))
        self.reply(b"{}")

    def do_GET(self):
        with lock:
            data = json.dumps(state["requests"]).encode()
        self.reply(data)

    def reply(self, data):
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)


secure = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[4])), Router)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
secure.socket = context.wrap_socket(secure.socket, server_side=True)
control = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Control)
servers = [secure, control]
plain_port = 0
if len(sys.argv) > 5:
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[5])), Router)
    plain_port = plain.server_address[1]
    servers.append(plain)
for s in servers:
    threading.Thread(target=s.serve_forever, daemon=True).start()
print("ready %d %d %d" % (secure.server_address[1], control.server_address[1], plain_port), file=sys.stderr,
      flush=True)
threading.Event().wait()
