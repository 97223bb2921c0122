#!/usr/bin/env bash
# Checks orvgdb's import and export through OGR: round trips through GeoPackage, Shapefile, KML, CSV,
# FlatGeobuf and GeoJSON keep names, kinds, classes, tags, dates and geometry; files made by
# ogr2ogr in another coordinate system are imported in WGS 84; bad formats and files are refused
# without touching the database.
# Usage: test_orvgdb_formats.sh ORVGDB WORKDIR
set -u
tool=$1 work=$2
for t in ogr2ogr python3; do
  command -v "$t" >/dev/null || { echo "FAIL: $t missing; install gdal-bin and python3" >&2; exit 1; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

run() { # EXPECTED_STATUS ARGS...
  local expect=$1
  shift
  timeout 20 "$tool" "$@" >out.txt 2>err.txt </dev/null
  local status=$?
  OUT=$(cat out.txt) ERR=$(cat err.txt)
  [ $status -eq "$expect" ] || fail "orvgdb $*: exit status $status, expected $expect; $ERR"
}
sums() { md5sum "$1".orvg* | md5sum; }

# Every kind of geometry the tool stores, with names beyond ASCII, classes, negative tags and
# dates with a time of day; the border's ring runs counter-clockwise, the lake's clockwise.
cat >source.geojson <<'EOF'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Zürich","class":3,"tag":-7,"date":"2020-05-06T07:08:09"},
 "geometry":{"type":"Point","coordinates":[8.5417,47.3769]}},
{"type":"Feature","properties":{"name":"Genève","class":0,"tag":2147483647,"date":"1901-01-01T00:00:01"},
 "geometry":{"type":"Point","coordinates":[6.1432,46.2044]}},
{"type":"Feature","properties":{"name":"Rhein","class":4,"tag":0,"date":"1999-12-31T23:59:59","kind":"River"},
 "geometry":{"type":"LineString","coordinates":[[8.0,47.0],[8.5,47.2],[8.7,47.3]]}},
{"type":"Feature","properties":{"name":"A1","class":5,"tag":1,"date":"2024-02-29T12:00:00"},
 "geometry":{"type":"LineString","coordinates":[[7.4,46.9],[8.5,47.4]]}},
{"type":"Feature","properties":{"name":"Grenze","class":6,"tag":9,"date":"1848-09-12T10:30:00"},
 "geometry":{"type":"Polygon","coordinates":[[[7,46],[8,46],[8,47],[7,47],[7,46]]]}},
{"type":"Feature","properties":{"name":"See","class":255,"tag":-1,"date":"2001-02-03T04:05:06","kind":"Lake"},
 "geometry":{"type":"Polygon","coordinates":[[[7,46],[7,46.5],[7.5,46.5],[7,46]]]}}
]}
EOF
run 0 create src
run 0 import src source.geojson
run 0 export src expected.geojson

# same EXPECTED ACTUAL ORIENTATION_FREE: the two exports hold the same features (by name): kind,
# class, tag, date and coordinates (within 1e-7 degrees); with ORIENTATION_FREE=1 a closed ring may
# come back in the opposite direction (a Shapefile keeps outer rings clockwise).
same() {
  python3 - "$1" "$2" "$3" <<'EOF'
import json, sys
a = {f["properties"]["name"]: f for f in json.load(open(sys.argv[1]))["features"]}
b = {f["properties"]["name"]: f for f in json.load(open(sys.argv[2]))["features"]}
free = sys.argv[3] == "1"
bad = []
if sorted(a) != sorted(b):
    bad.append("names %s against %s" % (sorted(a), sorted(b)))
def close(p, q):
    return len(p) == len(q) and all(abs(x - y) <= 1e-7 for u, v in zip(p, q) for x, y in zip(u, v))
def ring_same(p, q):
    if close(p, q):
        return True
    if not free:
        return False
    # the same closed ring backwards: first point kept, the rest reversed
    return close(p, [q[0]] + list(reversed(q[1:-1])) + [q[-1]]) if len(q) > 2 else False
for n in sorted(set(a) & set(b)):
    pa, pb = a[n]["properties"], b[n]["properties"]
    for k in ("kind", "class", "tag", "date"):
        if pa.get(k) != pb.get(k):
            bad.append("%s: %s %r against %r" % (n, k, pa.get(k), pb.get(k)))
    ga, gb = a[n]["geometry"], b[n]["geometry"]
    if ga["type"] != gb["type"]:
        bad.append("%s: geometry %s against %s" % (n, ga["type"], gb["type"]))
    elif ga["type"] == "Point":
        if not close([ga["coordinates"]], [gb["coordinates"]]):
            bad.append("%s: point %s against %s" % (n, ga["coordinates"], gb["coordinates"]))
    elif ga["type"] == "LineString":
        if not close(ga["coordinates"], gb["coordinates"]):
            bad.append("%s: line %s against %s" % (n, ga["coordinates"], gb["coordinates"]))
    elif not ring_same(ga["coordinates"][0], gb["coordinates"][0]):
        bad.append("%s: ring %s against %s" % (n, ga["coordinates"], gb["coordinates"]))
for line in bad:
    print(line, file=sys.stderr)
sys.exit(1 if bad else 0)
EOF
}

# roundtrip NAME FILE ORIENTATION_FREE [--format DRIVER]: export, import into a new database, export
# as GeoJSON, compare.
roundtrip() {
  local name=$1 file=$2 free=$3
  shift 3
  rm -f "rt_$name".orvg*
  run 0 create "rt_$name"
  run 0 export src "$file" "$@"
  [ -e "$file" ] || fail "$name: $file not written"
  run 0 import "rt_$name" "$file" "$@"
  printf '%s' "$OUT" | grep -q "imported 6 features" || fail "$name: $OUT"
  run 0 export "rt_$name" "back_$name.geojson"
  same expected.geojson "back_$name.geojson" "$free" || fail "$name: the round trip changed the features"
}
roundtrip gpkg rt.gpkg 0
roundtrip kml rt.kml 0
roundtrip csv rt.csv 0
[ -e rt.csvt ] || fail "csv: no .csvt beside rt.csv"
roundtrip fgb rt.fgb 0
roundtrip geojson_ogr rt.dat 0 --format GeoJSON
roundtrip gpkg_by_option rt.gpkgdata 0 --format GPKG
ogrinfo -q rt.gpkgdata 2>/dev/null | grep -q "rt.gpkgdata\|rt" || fail "--format GPKG: not a GeoPackage"

# A Shapefile holds one geometry type: the export writes one file per type, the folder of them is
# imported as one data set.
mkdir shp
run 0 export src shp/towns.shp
for k in points lines polygons; do
  for e in shp shx dbf prj; do [ -e "shp/towns_$k.$e" ] || fail "shapefile: shp/towns_$k.$e not written"; done
done
[ -e shp/towns.shp ] && fail "shapefile: a mixed export wrote towns.shp"
rm -f rt_shp.orvg*
run 0 create rt_shp
run 0 import rt_shp shp --format "ESRI Shapefile"
printf '%s' "$OUT" | grep -q "imported 6 features" || fail "shapefile folder: $OUT"
run 0 export rt_shp back_shp.geojson
same expected.geojson back_shp.geojson 1 || fail "shapefile: the round trip changed the features"
# Points alone go to the file named.
run 0 create towns_only
python3 -c 'import json; d=json.load(open("source.geojson")); d["features"]=d["features"][:2]; print(json.dumps(d))' >towns.geojson
run 0 import towns_only towns.geojson
run 0 export towns_only only.shp
[ -e only.shp ] && [ -e only.dbf ] || fail "shapefile of points: only.shp not written"
rm -f rt_only.orvg*
run 0 create rt_only
run 0 import rt_only only.shp
printf '%s' "$OUT" | grep -q "imported 2 features" || fail "shapefile of points: $OUT"

# A GeoPackage made by ogr2ogr in UTM (and a date-time field) is imported in WGS 84.
ogr2ogr -f GPKG -t_srs EPSG:32632 utm.gpkg source.geojson -nln places 2>/dev/null || fail "ogr2ogr"
rm -f utm_db.orvg*
run 0 create utm_db
run 0 import utm_db utm.gpkg
run 0 export utm_db back_utm.geojson
python3 - <<'EOF' || fail "utm: imported positions differ from the source's"
import json
a = {f["properties"]["name"]: f for f in json.load(open("expected.geojson"))["features"]}
b = {f["properties"]["name"]: f for f in json.load(open("back_utm.geojson"))["features"]}
assert sorted(a) == sorted(b), (sorted(a), sorted(b))
p, q = a["Zürich"]["geometry"]["coordinates"], b["Zürich"]["geometry"]["coordinates"]
assert abs(p[0] - q[0]) < 1e-6 and abs(p[1] - q[1]) < 1e-6, (p, q)
assert b["Zürich"]["properties"]["date"] == "2020-05-06T07:08:09", b["Zürich"]["properties"]
EOF

# Refusals leave the database as it was and write nothing.
before=$(sums src)
run 1 export src bad.xyz --format NoSuchDriver
printf '%s' "$ERR" | grep -q "NoSuchDriver" || fail "unknown driver: $ERR"
[ -e bad.xyz ] && fail "unknown driver: a file was written"
run 1 export src missing_dir/out.gpkg
run 1 export src src.orvgds --format GPKG
printf '%s' "$ERR" | grep -q "database's own file" || fail "export onto the database: $ERR"
[ "$(sums src)" = "$before" ] || fail "a refused export changed the database"
ls -A | grep -q '\.tmp$' && fail "a refused export left its temporary folder"
printf 'not a geopackage\n' >broken.gpkg
run 1 import src broken.gpkg
printf '%s' "$ERR" | grep -q "broken.gpkg" || fail "broken file: message does not name it: $ERR"
head -c 5000 rt.gpkg >cut.gpkg
run 1 import src cut.gpkg
run 1 import src nothere.gpkg
mkfifo input.fifo.gpkg
run 1 import src input.fifo.gpkg
printf '%s' "$ERR" | grep -q "not a regular file" || fail "FIFO: $ERR"
[ "$(sums src)" = "$before" ] || fail "a refused import changed the database"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "orvgdb formats: all checks passed"
