"""A real gRPC server (Debian's grpcio) standing in for the dish's service.

usage: dish_grpc_peer.py MODE...

Serves the dish's one method on 127.0.0.1, one server per MODE, each on a port of its own; prints
"ready PORT..." (one port per mode, in order) to standard error once all listen, then one line
"request PORT HEX" per call it gets. The method takes and gives raw bytes, so a test sends exactly
the answer it needs. Modes:
  reply:HEX           answer the message HEX
  abort:CODE:MESSAGE  end the call with that gRPC status and no message
  route:REQ=MODE|REQ=MODE...
                      by the request's message bytes (hex): the MODE of the first REQ that matches,
                      else the last one's; e23e00 asks for the status, ca3f00 for the position
"""

import sys
from concurrent import futures

import grpc

METHOD = "/SpaceX.API.Device.Device/Handle"


class DishHandler(grpc.GenericRpcHandler):
    def __init__(self, mode):
        self.mode = mode
        self.port = 0

    def service(self, details):
        if details.method != METHOD:
            return None
        # No serializers: request and answer are the message bytes themselves.
        return grpc.unary_unary_rpc_method_handler(self.handle)

    def handle(self, request, context):
        print(f"request {self.port} {request.hex()}", file=sys.stderr, flush=True)
        mode = self.mode
        if mode.startswith("route:"):
            routes = [r.partition("=") for r in mode[len("route:"):].split("|")]
            mode = next((m for req, _, m in routes if req == request.hex()), routes[-1][2])
        kind, _, rest = mode.partition(":")
        if kind == "reply":
            return bytes.fromhex(rest)
        code, _, message = rest.partition(":")
        status = next(c for c in grpc.StatusCode if c.value[0] == int(code))
        context.abort(status, message)


def main():
    servers, ports = [], []
    for mode in sys.argv[1:]:
        handler = DishHandler(mode)
        server = grpc.server(futures.ThreadPoolExecutor(max_workers=4), handlers=[handler])
        handler.port = server.add_insecure_port("127.0.0.1:0")
        server.start()
        servers.append(server)
        ports.append(str(handler.port))
    print("ready " + " ".join(ports), file=sys.stderr, flush=True)
    for server in servers:
        server.wait_for_termination()


if __name__ == "__main__":
    main()
