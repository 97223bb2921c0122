#!/usr/bin/env python3
"""Writes geobasics/datumtable.cpp, the constant datum table, from a datums CSV file.

Usage: gen_datums.py DATUMS_CSV [OUTPUT_CPP]
The CSV has the columns no, name, region, ellipsoid, dx, dy, dz, s_ppm, rx_sec, ry_sec, rz_sec,
source (the seven parameters take a position to WGS 84, position-vector convention). The script
checks the table before writing: 271 rows numbered 1..271 in order, names of at most 33 and
regions of at most 35 characters, ellipsoid identifiers that exist in geobasics/ellipsoids.h
(when that header is found), finite parameters, and row 269 the identity. The output is
deterministic, so running it again on the same CSV reproduces the committed file byte for byte.
"""

import csv
import math
import os
import re
import sys

ROWS = 271
WGS84_ROW = 269
PARAMS = ["dx", "dy", "dz", "s_ppm", "rx_sec", "ry_sec", "rz_sec"]


def fail(msg):
    sys.exit("gen_datums: " + msg)


def cxx_string(text):
    # Every text of the table is printable ASCII; escape what a C++ literal needs.
    if any(ord(c) < 32 or ord(c) > 126 for c in text):
        fail("non-ASCII or control character in %r" % text)
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def cxx_double(text, where):
    try:
        v = float(text)
    except ValueError:
        fail("%s: %r is not a number" % (where, text))
    if not math.isfinite(v):
        fail("%s: %r is not finite" % (where, text))
    # repr gives the shortest text that reads back as the same double.
    r = repr(v)
    return r if ("." in r or "e" in r) else r + ".0"


def known_ellipsoids(repo_root):
    header = os.path.join(repo_root, "geobasics", "ellipsoids.h")
    if not os.path.exists(header):
        return None
    return set(re.findall(r"\b(gel[A-Za-z0-9_]+)\b", open(header, encoding="utf-8").read()))


def main():
    if len(sys.argv) not in (2, 3):
        fail("usage: gen_datums.py DATUMS_CSV [OUTPUT_CPP]")
    repo_root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out_path = sys.argv[2] if len(sys.argv) == 3 else os.path.join(repo_root, "geobasics", "datumtable.cpp")
    with open(sys.argv[1], newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    if len(rows) != ROWS:
        fail("expected %d rows, found %d" % (ROWS, len(rows)))
    ellipsoids = known_ellipsoids(repo_root)
    lines = []
    rotated = 0
    for i, row in enumerate(rows, start=1):
        where = "row %d" % i
        if row["no"].strip() != str(i):
            fail("%s: numbered %r" % (where, row["no"]))
        name, region, ell = row["name"], row["region"], row["ellipsoid"].strip()
        if len(name) > 33 or len(region) > 35:
            fail("%s: name or region too long" % where)
        if ellipsoids is not None and ell not in ellipsoids:
            fail("%s: unknown ellipsoid %r" % (where, ell))
        values = [cxx_double(row[p], where) for p in PARAMS]
        if any(float(v) != 0 for v in values[3:]):
            rotated += 1
        if i == WGS84_ROW and (ell != "gelWGS84" or any(float(v) != 0 for v in values)):
            fail("row %d must be WGS 84 with all parameters 0" % WGS84_ROW)
        lines.append("    /* %3d */ {%s, %s, %s, %s}," % (i, cxx_string(name), cxx_string(region), ell,
                                                        ", ".join(values)))
    out = [
        "// The datum table: 271 geodetic datums with their ellipsoids and shifts to WGS 84 (generated).",
        "//",
        "// Written by tools/gen/gen_datums.py from the project's datums CSV; edit the CSV and run the",
        "// script again rather than editing this file. Columns: name, region, ellipsoid, dX, dY, dZ (m),",
        "// s (ppm), rX, rY, rZ (arc seconds, position-vector convention). %d rows carry a scale change"
        % rotated,
        "// or rotations.",
        "#include <geobasics/datums.h>",
        "",
        "namespace orv {",
        "",
        "// clang-format off",
        "const std::array<TDatumData, DatumCount> DatumTable = {{",
    ] + lines + [
        "}};",
        "// clang-format on",
        "",
        "}  // namespace orv",
        "",
    ]
    with open(out_path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))
    print("gen_datums: wrote %d datums (%d with scale or rotations) to %s" % (ROWS, rotated, out_path))


if __name__ == "__main__":
    main()
