#!/usr/bin/python3
"""Draws the tray's base image: two interlocking open rings, each around a filled dot, amber at the
upper right and cyan at the lower left, on a transparent background with softly faded edges.
Writes a 32 x 32, 8-bit RGBA, non-interlaced PNG: draw_base_image.py > base_image.png"""
import math
import struct
import sys
import zlib

SIZE = 32
AMBER = (255, 198, 47)
CYAN = (34, 205, 227)
RING_RADIUS, RING_WIDTH, DOT_RADIUS = 7.0, 2.4, 2.6
# Ring centres; each ring passes over the other at one crossing and under it at the other.
AMBER_CENTRE = (19.5, 12.5)
CYAN_CENTRE = (12.5, 19.5)


def coverage(distance, edge):
    """How much of a pixel lies inside an edge at `edge`, with a one-pixel soft fall-off."""
    return max(0.0, min(1.0, edge - distance + 0.5))


def ring_alpha(x, y, centre):
    d = math.hypot(x - centre[0], y - centre[1])
    ring = min(coverage(d, RING_RADIUS + RING_WIDTH / 2), 1.0 - coverage(d, RING_RADIUS - RING_WIDTH / 2))
    dot = coverage(d, DOT_RADIUS)
    return max(ring, dot)


def over(top, top_alpha, under, under_alpha):
    alpha = top_alpha + under_alpha * (1 - top_alpha)
    if alpha == 0:
        return (0, 0, 0), 0.0
    colour = tuple((t * top_alpha + u * under_alpha * (1 - top_alpha)) / alpha for t, u in zip(top, under))
    return colour, alpha


def pixel(px, py):
    x, y = px + 0.5, py + 0.5
    a, c = ring_alpha(x, y, AMBER_CENTRE), ring_alpha(x, y, CYAN_CENTRE)
    # The interlock: the rings cross on the diagonal x = y; at the upper left crossing the amber ring
    # lies on top, at the lower right one the cyan ring.
    amber_on_top = (x + y) < SIZE
    if amber_on_top:
        colour, alpha = over(AMBER, a, CYAN, c)
    else:
        colour, alpha = over(CYAN, c, AMBER, a)
    return tuple(round(v) for v in colour) + (round(alpha * 255),)


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


sys.stdout.buffer.write(png([[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]))
