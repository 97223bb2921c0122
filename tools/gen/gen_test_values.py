#!/usr/bin/env python3
"""Computes the reference values that tests state as literals, from their definitions, and checks
that the test sources hold exactly these values.

Usage: gen_test_values.py REPOSITORY_ROOT [--check]
Without --check the values are printed as the rows the tests use; with --check every value is
looked for in its test source and a missing or different one is an error (exit status 1).

The values:
- ellipsoids: reciprocal flattening a / (a − b) and squared eccentricity (a² − b²) / a² of the
  stored axes (geobasics/ellipsoids.h), computed exactly with rational numbers from the doubles the
  compiler makes of the written axes and rounded once to the nearest double (Python's
  float(Fraction) rounds correctly); likewise the WGS 84 values from its defining reciprocal
  flattening 298.257223563: e² = f (2 − f) and b = a (1 − f) with f = 1 / rf.
  -> tests/geobasics/ellipsoids_test.cpp
- resolution: metres per pixel of the 1000 × 800 "Alps" test map (latitude 48..46, longitude
  10..13, equirectangular): the great-circle distance on the sphere of radius 6378000 m between the
  two ends of the middle row (47°N 10°E and 47°N 13°E) divided by the width, written with three
  decimals. -> tests/geomap/calibmethods_test.cpp
- datum round trips: the distance between a point and its image after the shift to WGS 84 and back
  with the small-angle inverse (the same seven parameters negated), for the datums of the round-trip
  test; the parameters come from tools/gen/data/datums.csv. Shift-free rotations make the way back
  differ from the exact inverse by second-order terms: about |r|² |X| plus s·|r| |X|, a few
  millimetres for rotations of a few arcseconds. -> tests/geobasics/datums_test.cpp
"""

import csv
import math
import os
import re
import sys
from fractions import Fraction

ELLIPSOID_ROWS = ["gelWGS84", "gelClrk66", "gelBess41", "gelInt24", "gelEver30Ind", "gelAiry30", "gelKrass40",
                  "gelNahrwan29"]
# (datum number, latitude, longitude, height) of the round-trip test.
TRIPS = [(1, 5.6, -0.2, 60), (271, 5.8, -55.2, 3), (13, 52.1, 5.4, 40), (44, 50.1, 14.4, 300),
         (23, -17.8, 31.0, 1500)]


def fail(msg):
    sys.exit("gen_test_values: " + msg)


def read_axes(root):
    text = open(os.path.join(root, "geobasics", "ellipsoids.h"), encoding="utf-8").read()
    axes = {}
    for m in re.finditer(r"\{([0-9.]+),\s*([0-9.]+)\},\s*//\s*(gel\w+)", text):
        axes[m.group(3)] = (float(m.group(1)), float(m.group(2)))
    if "gelWGS84" not in axes:
        fail("no axes table found in geobasics/ellipsoids.h")
    return axes


def ellipsoid_values(axes):
    rows = []
    for name in ELLIPSOID_ROWS:
        a, b = (Fraction(v) for v in axes[name])
        rf = float(a / (a - b))
        e2 = float((a * a - b * b) / (a * a))
        rows.append((name, repr(rf), repr(e2)))
    f = 1 / Fraction(298.257223563)
    a = Fraction(6378137.0)
    return rows, repr(float(f * (2 - f))), repr(float(a * (1 - f)))


def resolution():
    r = 6378000.0
    lat = math.radians(47.0)
    dlon = math.radians(13.0 - 10.0)
    # Haversine form of the central angle (exact for two points of one parallel).
    h = math.cos(lat) ** 2 * math.sin(dlon / 2) ** 2
    d = r * 2 * math.asin(math.sqrt(h))
    return d / 1000.0


def cartesian(lat, lon, h, a, b):
    e2 = (a * a - b * b) / (a * a)
    p, l = math.radians(lat), math.radians(lon)
    n = a / math.sqrt(1 - e2 * math.sin(p) ** 2)
    return ((n + h) * math.cos(p) * math.cos(l), (n + h) * math.cos(p) * math.sin(l),
            (n * (1 - e2) + h) * math.sin(p))


def shift(params, sign, xyz):
    # The position-vector Helmert formula of geobasics/datums.cpp, in exact rational arithmetic so
    # that the result is the formula's own error, not rounding.
    dx, dy, dz, s, rx, ry, rz = (Fraction(v) for v in params)
    sec = Fraction(math.pi) / 648000
    k = 1 + sign * s / 1000000
    rx, ry, rz = sign * rx * sec, sign * ry * sec, sign * rz * sec
    x, y, z = xyz
    return (sign * dx + k * (x - y * rz + z * ry), sign * dy + k * (x * rz + y - z * rx),
            sign * dz + k * (-x * ry + y * rx + z))


def datum_trips(root, axes):
    params = {}
    with open(os.path.join(root, "tools", "gen", "data", "datums.csv"), newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            params[int(row["no"])] = (row["ellipsoid"], [float(row[k]) for k in
                                                         ("dx", "dy", "dz", "s_ppm", "rx_sec", "ry_sec", "rz_sec")])
    out = []
    for no, lat, lon, h in TRIPS:
        ell, p = params[no]
        a, b = axes[ell]
        x0 = tuple(Fraction(v) for v in cartesian(lat, lon, h, a, b))
        x2 = shift(p, -1, shift(p, 1, x0))
        err = math.sqrt(sum(float(u - v) ** 2 for u, v in zip(x2, x0)))
        out.append((no, err))
    return out


def main():
    if len(sys.argv) < 2:
        fail("usage: gen_test_values.py REPOSITORY_ROOT [--check]")
    root = sys.argv[1]
    check = "--check" in sys.argv[2:]
    axes = read_axes(root)
    rows, wgs_e2, wgs_b = ellipsoid_values(axes)
    res = resolution()
    trips = datum_trips(root, axes)

    expected = {
        os.path.join("tests", "geobasics", "ellipsoids_test.cpp"):
            ["{%s, %s, %s}" % r for r in rows]
            + ["GeoEllEccSquared(298.257223563), %s)" % wgs_e2,
               "EllipsoidMinAxFlat(6378137.0, 298.257223563), %s)" % wgs_b],
        os.path.join("tests", "geomap", "calibmethods_test.cpp"): ["<resolution>%.3f</resolution>" % res],
        os.path.join("tests", "geobasics", "datums_test.cpp"):
            ["{%d, %s, %s, %s, %s}" % (no, lat, lon, h, ("%.3g" % err) if err > 0 else "0")
             for (no, err), (_, lat, lon, h) in zip(trips, TRIPS)],
    }
    if not check:
        for path, values in expected.items():
            print(path)
            for v in values:
                print("  " + v)
        print("resolution before rounding: %.9f m per pixel" % res)
        for no, err in trips:
            print("datum %d round trip: %.6g m" % (no, err))
        return
    status = 0
    for path, values in expected.items():
        text = open(os.path.join(root, path), encoding="utf-8").read()
        flat = re.sub(r"\s+", " ", text)
        for v in values:
            if v not in flat:
                print("%s: missing %s" % (path, v), file=sys.stderr)
                status = 1
    if status == 0:
        print("the reference values of the tests match their definitions")
    sys.exit(status)


if __name__ == "__main__":
    main()
