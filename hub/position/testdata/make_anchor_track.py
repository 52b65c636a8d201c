#!/usr/bin/env python3
"""Writes anchor_track.csv and anchor_track.expected: one night of a boat's position device.

The track is built phase by phase from chosen distances to the anchor point, so the expected
transcript follows from the design (which fix crosses which boundary), not from running the hub:

  settings  sig 42: anchor radius 50 m, warn ring 35 m, zone 300 m around the anchor, streak 3
  0-59      at anchor, swinging 22-28 m out; fix 20 has 3 satellites, fix 40 HDOP 6
  60-89     swinging wide: 36, 38 m, two fixes in a row beyond the 35 m warn ring at 63-64 (within
            its 4.5 m accuracy, so neither alone), back inside it by more than the accuracy at 70
  90-109    dragging 2 m per fix: 43 m, beyond the warn ring by more than the accuracy, at 90; beyond
            the 50 m circle at 94 (51 m, within the accuracy); fix 95 unreliable (HDOP 6), the second
            fix outside at 96 (55 m): the anchor alarm
  110-229   motoring off at 5 kn, 26 m per fix: underway from 111, out of the zone from 118
            (zone alarm at the third fix, 120); the cloud disarms after fix 125
  230-299   at rest at the new spot; fix 245 unreliable, so at rest for 300 s only from 246 on
            (stopped at 276); the cloud arms a new anchor there after fix 285

Run it from this folder to rewrite both files.
"""

import math

DEVICE = "ovi_gps_replay"
T0 = 1_780_000_000_000
STEP_MS = 10_000
ANCHOR = (51.499485, -1.250456)
RADIUS_M = 6_371_000.0
GOOD = dict(hdop=0.9, acc=4.5, sats=9)


def haversine(a, b):
    p1, p2 = math.radians(a[0]), math.radians(b[0])
    dp, dl = p2 - p1, math.radians(b[1] - a[1])
    h = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 12_742_000 * math.atan2(math.sqrt(min(h, 1)), math.sqrt(1 - min(h, 1)))


def offset(origin, metres, bearing_deg):
    b = math.radians(bearing_deg)
    lat = origin[0] + math.degrees(metres * math.cos(b) / RADIUS_M)
    lon = origin[1] + math.degrees(metres * math.sin(b) / (RADIUS_M * math.cos(math.radians(origin[0]))))
    return (round(lat, 6), round(lon, 6))


fixes = []  # (index, lat, lon, sog, hdop, acc, sats, designed distance to the anchor or None)


def add(point, sog, dist=None, hdop=0.9, acc=4.5, sats=9):
    fixes.append((len(fixes), point[0], point[1], sog, hdop, acc, sats, dist))


# 0-59: swinging around the anchor.
for i in range(60):
    d = round(25 + 3 * math.sin(i / 5))
    kw = {}
    if i == 20:
        kw = dict(sats=3)
    if i == 40:
        kw = dict(hdop=6.0, acc=30.0)
    add(offset(ANCHOR, d, i * 6), 0.2, d, **kw)

# 60-89: swinging wide.
wide = [30, 32, 34, 36, 38, 41, 42, 43, 41, 38] + [30] * 20
for k, d in enumerate(wide):
    add(offset(ANCHOR, d, 200 + k * 2), 0.3, d)

# 90-109: dragging on bearing 200.
for k in range(20):
    i = 90 + k
    d = 43 + 2 * k
    if i == 95:
        add(offset(ANCHOR, d, 200), 0.4, d, hdop=6.0, acc=30.0)
    else:
        add(offset(ANCHOR, d, 200), 0.4, d)

# 110-229: motoring off, first straight out on bearing 200, then on to the new anchorage.
for i in range(110, 130):
    d = 80 + 26 * (i - 109)
    add(offset(ANCHOR, d, 200), 5.0, d)
leg_start = offset(ANCHOR, 80 + 26 * 20, 200)
for i in range(130, 230):
    add(offset(leg_start, 26 * (i - 129), 260), 5.0)
NEW_SPOT = offset(leg_start, 26 * 101, 260)

# 230-299: at rest at the new spot, a few metres of jitter.
for i in range(230, 300):
    jitter = (i * 37) % 7 - 3  # -3 … 3 m
    kw = dict(hdop=6.0, acc=30.0) if i == 245 else {}
    add(offset(NEW_SPOT, abs(jitter), 90 if jitter >= 0 else 270), 0.2, **kw)

settings_rows = {
    -1: '{"sig":42,"lat":51.499485,"lon":-1.250456,"radiusM":50,"warnM":35,'
    '"zoneCy":51.499485,"zoneCx":-1.250456,"zoneR":300,"zoneStreak":3}',
    125: '{"sig":0}',
    285: '{"sig":43,"lat":%.6f,"lon":%.6f,"radiusM":40}' % NEW_SPOT,
}

# The design holds only if every designed distance survives the six-decimal coordinates and
# stays clear of the boundaries it is meant to be on one side of.
for (i, lat, lon, sog, hdop, acc, sats, d) in fixes:
    if d is None:
        continue
    real = haversine(ANCHOR, (lat, lon))
    assert abs(real - d) < 0.2, (i, real, d)
    # The warn ring and the circle: the radius, with the accuracy added and taken off; the zone.
    for boundary in (30.5, 35, 39.5, 45.5, 50, 54.5, 304.5):
        assert abs(real - boundary) > 0.3 or acc == 30.0, (i, real, boundary)
for (i, lat, lon, *_rest) in fixes[230:]:
    assert haversine(NEW_SPOT, (lat, lon)) < 3.2
    assert haversine(fixes[246][1:3], (lat, lon)) < 6.5  # well inside the 25 m at-rest circle

# The expected transcript, from the design above.
out = []


def at(i):
    return "#%d" % i


def coords(i):
    return "lat=%.6f lon=%.6f" % (fixes[i][1], fixes[i][2])


def sample(i, sig):
    _, lat, lon, sog, hdop, acc, sats, _ = fixes[i]
    out.append("%s report gps.measurement lat=%.6f lon=%.6f acc=%.1f sog=%.1f sats=%d hdop=%.1f anchorsig=%d"
               % (at(i), lat, lon, acc, sog, sats, hdop, sig))


def event(i, name, dist, limit, sig):
    params = "dist=%d limit=%d %s" % (dist, limit, coords(i))
    out.append("%s log watch: %s - %s (%s)" % (at(i), DEVICE, name, params))
    out.append("%s report %s %s anchorsig=%d" % (at(i), name, params, sig))


out.append("settings log watch: armed (sig 42, anchor radius 50m warn 35m, zone radius 300m streak 3)")
out.append("#0 mode anchor")
event(64, "anchor.warn.motion", 38, 35, 42)  # second fix in a row beyond 35 m (63: 36 m, 64: 38 m)
event(90, "anchor.warn.motion", 43, 35, 42)  # 70 came back well inside and ended the first warning
# 94 is the first fix outside; 95 is unreliable and neither counts nor resets; 96 is the second.
sample(96, 42)
event(96, "anchor.motion", 55, 50, 42)
for i in range(97, 111):  # dragging: every fix is a sample
    sample(i, 42)
out.append("#111 mode underway")
out.append("#111 log gps: %s - underway" % DEVICE)  # second fix at 5 kn
for i in range(111, 126):
    sample(i, 42)
    if i == 120:  # third fix beyond 304.5 m (118: 314 m)
        event(120, "zone.motion", 80 + 26 * 11, 300, 42)
out.append("settings log watch: disarmed by cloud config")
sample(126, 0)  # the first fix after the disarm
# Underway samples every 300 s from the start at 111: 141, 171, 201, 231, 261.
for i in (141, 171, 201, 231, 261):
    sample(i, 0)
# 230 set the stop reference, 245 (unreliable) dropped it, 246 set it again: stopped 300 s later.
out.append("#276 mode unarmed")
out.append("#276 log gps: %s - stopped (no longer underway)" % DEVICE)
sample(276, 0)
out.append("settings log watch: armed (sig 43, anchor radius 40m warn 0m)")
out.append("#286 mode anchor")

with open("anchor_track.csv", "w") as f:
    f.write("# index,lat,lon,sogKn,hdop,acc,sats  (a fix every 10 s from %d ms); settings rows: settings,json\n" % T0)
    if -1 in settings_rows:
        f.write("settings,%s\n" % settings_rows[-1])
    for (i, lat, lon, sog, hdop, acc, sats, _) in fixes:
        f.write("%d,%.6f,%.6f,%.1f,%.1f,%.1f,%d\n" % (i, lat, lon, sog, hdop, acc, sats))
        if i in settings_rows:
            f.write("settings,%s\n" % settings_rows[i])
with open("anchor_track.expected", "w") as f:
    f.write("\n".join(out) + "\n")
