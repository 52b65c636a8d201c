#!/usr/bin/python3
"""A name server on loopback whose answers change from one query to the next, as a name whose owner
points it elsewhere between two lookups would (every answer with TTL 0).

Usage: dns_stub.py ADDRESS NAME=SCRIPT...

Serves DNS over UDP on ADDRESS port 53. For each NAME, SCRIPT lists the answers to its A queries in
order, separated by ";", the last one repeating: an answer is IPv4 addresses separated by "," or
"-", for a query left unanswered. AAAA queries for NAME get an answer without records (none when
every answer is "-"); every other name is NXDOMAIN. Each A query is written to standard error as
"A NAME ANSWER" (or "A NAME -") before it is answered, and "dns stub ready" once the socket listens.
"""

import socket
import struct
import sys


def question(packet):
    labels, at = [], 12
    while packet[at]:
        length = packet[at]
        labels.append(packet[at + 1:at + 1 + length].decode("ascii", "replace").lower())
        at += 1 + length
    qtype, qclass = struct.unpack("!HH", packet[at + 1:at + 5])
    return ".".join(labels), qtype, qclass, packet[12:at + 5]


def reply(packet, rcode, records, question_bytes):
    ident, flags = struct.unpack("!HH", packet[:4])
    head = struct.pack("!HHHHHH", ident, 0x8000 | (flags & 0x0100) | 0x0080 | rcode, 1, len(records), 0, 0)
    answers = b"".join(b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, 0, 4) + socket.inet_aton(a) for a in records)
    return head + question_bytes + answers


def main():
    address, scripts = sys.argv[1], {}
    for item in sys.argv[2:]:
        name, script = item.split("=", 1)
        scripts[name.lower()] = script.split(";")
    asked = {name: 0 for name in scripts}
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((address, 53))
    sys.stderr.write("dns stub ready\n")
    sys.stderr.flush()
    while True:
        packet, peer = server.recvfrom(4096)
        try:
            name, qtype, _, question_bytes = question(packet)
        except (IndexError, struct.error):
            continue
        if name not in scripts:
            server.sendto(reply(packet, 3, [], question_bytes), peer)
            continue
        script = scripts[name]
        if qtype != 1:
            if any(answer != "-" for answer in script):
                server.sendto(reply(packet, 0, [], question_bytes), peer)
            continue
        answer = script[min(asked[name], len(script) - 1)]
        asked[name] += 1
        sys.stderr.write("A %s %s\n" % (name, answer))
        sys.stderr.flush()
        if answer != "-":
            server.sendto(reply(packet, 0, answer.split(","), question_bytes), peer)


if __name__ == "__main__":
    main()
