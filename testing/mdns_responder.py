#!/usr/bin/python3
"""mDNS responders for the app's discovery tests: announces the services given as JSON on the
command line with python3-zeroconf, on the multicast-capable interface of the test's namespace
holding the given address, writes "ready" to standard error once they are registered, and runs
until it is killed or the test program that started it ends.

  mdns_responder.py 10.77.0.1 '[{"type": "_http._tcp.local.", "name": "Garden GW-1",
                                  "host": "gw1.local.", "addresses": ["10.77.0.5"], "port": 80}]'
"""
import json
import os
import socket
import sys
import time

from zeroconf import IPVersion, ServiceInfo, Zeroconf


def packed(address):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    return socket.inet_pton(family, address)


def main():
    interface, services = sys.argv[1], json.loads(sys.argv[2])
    zc = Zeroconf(interfaces=[interface], ip_version=IPVersion.V4Only)
    for s in services:
        info = ServiceInfo(s["type"], s["name"] + "." + s["type"], port=s.get("port", 80),
                           addresses=[packed(a) for a in s["addresses"]], server=s["host"])
        # The tests name their devices; a clash is theirs to see, not to be renamed away.
        zc.register_service(info, allow_name_change=False, cooperating_responders=True)
    print("ready", file=sys.stderr, flush=True)
    parent = os.getppid()
    # A test program that crashed cannot stop its responders: they leave once it is gone.
    while os.getppid() == parent:
        time.sleep(0.5)
    zc.close()


if __name__ == "__main__":
    main()
