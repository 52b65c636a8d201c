#!/usr/bin/python3
"""A stand-in for the cloud service on loopback: the relay websocket, the member-key call, the
batch call and the sensor-event call.

Usage: fake_cloud.py PORT [--ws accept|refuse|close|silent] [--keys-status N] [--keys-etag T]
[--keys-body JSON]

The relay is served at /api/hub/ws, the member keys at /api/hub/keys, the report batches at POST
/api/agent/batch (each post is recorded as a "batch" event with its path, its query pairs in
order and its body), forwarded sensor events at POST /api/shelly (each recorded as a "sensor"
event with its query pairs and answered 200). Tests steer it and read what it saw over plain HTTP on the same port:
  GET /control/events           every event so far, as a JSON array
  GET /control/send?text=...    sends one text message to the connected hub
  GET /control/close            closes the hub's socket with a close frame
  GET /control/mode?ws=...      how the next relay connections are met
  GET /control/keys?status=&etag=&body=   the next member-key answers
  GET /control/batch?status=&body=&times=  queues `times` (1) answers for the next batch posts;
                                when none is queued a post gets the default answer
  GET /control/batch-default?status=&body=  the default batch answer (200 {} at first)
A batch answer of status 0 is no answer: the post is taken and held until the hub hangs up, which
is recorded as a "batch-gone" event with the post's path.
Relay modes: accept (answer every text ping with a pong), silent (never send anything), close
(close right after the hello), refuse (refuse the websocket upgrade).
"""

import argparse
import asyncio
import http
import json
import sys
import time
import urllib.parse

import websockets
import websockets.legacy.http
import websockets.legacy.server

events = []
state = {"ws": "accept", "keys_status": 304, "keys_etag": None, "keys_body": '{"keys":[]}', "socket": None,
         "batch_default": (200, "{}"), "batch_answers": []}


def record(kind, **fields):
    fields.update(kind=kind, t=time.monotonic())
    events.append(fields)


def answer(status, body, headers=None):
    data = body.encode() if isinstance(body, str) else body
    return (http.HTTPStatus(status), list(headers or []) + [("Content-Length", str(len(data)))], data)


class CloudProtocol(websockets.legacy.server.WebSocketServerProtocol):
    """The relay's protocol, which also reads the POSTs that the websocket library refuses."""

    async def read_http_request(self):
        line = await self.reader.readline()
        method, _, rest = line.decode("ascii", "surrogateescape").partition(" ")
        path = rest.rsplit(" ", 1)[0]
        headers = await websockets.legacy.http.read_headers(self.reader)
        self.method = method
        self.body = b""
        if method == "POST":
            length = int(headers.get("Content-Length", "0"))
            self.body = await self.reader.readexactly(length) if length else b""
        self.path = path
        self.request_headers = headers
        return path, headers

    async def process_request(self, path, headers):
        if self.method == "POST":
            reply = post_request(path, headers, self.body)
            if reply is None:
                while not self.reader.at_eof():
                    await asyncio.sleep(0.05)
                record("batch-gone", path=path)
                return answer(504, "")
            return reply
        return await process_request(path, headers)


def post_request(path, headers, body):
    url = urllib.parse.urlsplit(path)
    if url.path == "/api/shelly":
        record("sensor", path=path, query=urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        return answer(200, "{}", [("Content-Type", "application/json")])
    if url.path != "/api/agent/batch":
        return answer(404, "not here\n")
    try:
        parsed = json.loads(body)
    except ValueError:
        parsed = body.decode("utf-8", "replace")
    record("batch", path=path, query=urllib.parse.parse_qsl(url.query, keep_blank_values=True),
           contentType=headers.get("Content-Type"), raw=body.decode("utf-8", "replace"), body=parsed)
    status, text = state["batch_answers"].pop(0) if state["batch_answers"] else state["batch_default"]
    if status == 0:
        return None
    return answer(status, text, [("Content-Type", "application/json")])


async def process_request(path, headers):
    url = urllib.parse.urlsplit(path)
    query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
    if url.path == "/api/hub/ws":
        record("connect", path=path)
        if state["ws"] == "refuse":
            return answer(403, "no relay for you\n")
        return None
    if url.path == "/api/hub/keys":
        record("keys", path=path, ifNoneMatch=headers.get("If-None-Match"))
        extra = [("ETag", state["keys_etag"])] if state["keys_etag"] is not None else []
        status = state["keys_status"]
        return answer(status, "" if status == 304 else state["keys_body"], extra)
    if url.path == "/control/events":
        return answer(200, json.dumps(events), [("Content-Type", "application/json")])
    if url.path == "/control/send":
        sock = state["socket"]
        if sock is None:
            return answer(409, "no hub connected\n")
        await sock.send(query["text"])
        return answer(200, "sent\n")
    if url.path == "/control/close":
        sock = state["socket"]
        if sock is None:
            return answer(409, "no hub connected\n")
        await sock.close()
        return answer(200, "closed\n")
    if url.path == "/control/mode":
        state["ws"] = query["ws"]
        return answer(200, "ok\n")
    if url.path == "/control/keys":
        state["keys_status"] = int(query.get("status", "200"))
        state["keys_etag"] = query.get("etag")
        state["keys_body"] = query.get("body", '{"keys":[]}')
        return answer(200, "ok\n")
    if url.path == "/control/batch":
        for _ in range(int(query.get("times", "1"))):
            state["batch_answers"].append((int(query.get("status", "200")), query.get("body", "{}")))
        return answer(200, "ok\n")
    if url.path == "/control/batch-default":
        state["batch_default"] = (int(query.get("status", "200")), query.get("body", "{}"))
        return answer(200, "ok\n")
    return answer(404, "not here\n")


async def relay(sock, path=None):
    state["socket"] = sock
    # A connection let in just before a switch to "refuse" ends like a closed one.
    mode = "close" if state["ws"] == "refuse" else state["ws"]
    try:
        async for message in sock:
            if isinstance(message, str):
                record("frame", text=message)
                if mode == "close":
                    await sock.close()
                elif mode == "accept" and message == '{"type":"ping"}':
                    await sock.send('{"type":"pong"}')
    except websockets.ConnectionClosed:
        pass
    finally:
        if state["socket"] is sock:
            state["socket"] = None
        record("closed")


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("--ws", default="accept")
    parser.add_argument("--keys-status", type=int, default=304)
    parser.add_argument("--keys-etag")
    parser.add_argument("--keys-body", default='{"keys":[]}')
    args = parser.parse_args()
    state.update(ws=args.ws, keys_status=args.keys_status, keys_etag=args.keys_etag, keys_body=args.keys_body)
    async with websockets.serve(relay, "127.0.0.1", args.port, create_protocol=CloudProtocol,
                                ping_interval=None, max_size=8 * 1024 * 1024):
        print("fake cloud ready", file=sys.stderr, flush=True)
        await asyncio.Future()


asyncio.run(main())
