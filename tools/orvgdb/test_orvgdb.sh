#!/usr/bin/env bash
# Checks the orvgdb tool on bad input: the database's own files refused as outputs, outputs
# replaced whole or not at all, FIFOs refused at once, all-or-nothing GeoJSON import naming the
# bad feature, damaged items reported by export, add-town's argument checks, readable messages.
# Usage: test_orvgdb.sh ORVGDB WORKDIR
set -u
tool=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run EXPECTED_STATUS ARGS...: runs the tool (at most 10 s, so a hang fails instead of blocking),
# keeps its output in OUT and ERR and checks the status and that no library wording leaks out.
run() {
  local expect=$1
  shift
  timeout 10 "$tool" "$@" >out.txt 2>err.txt </dev/null
  local status=$?
  OUT=$(cat out.txt) ERR=$(cat err.txt)
  [ $status -eq "$expect" ] || fail "orvgdb $*: exit status $status, expected $expect; $ERR"
  if grep -qE 'json\.exception|basic_filebuf|basic_ios|key .* not found|Component ""|Sanitizer|runtime error:' err.txt; then
    fail "orvgdb $*: raw library text in the message: $ERR"
  fi
}
expect_err() { printf '%s' "$ERR" | grep -qF -- "$1" || fail "$2: message lacks \"$1\": $ERR"; }
sums() { md5sum db.orvg* | md5sum; }
items() { "$tool" info "$1" | sed -n 's/^items: *//p'; }

feature() { # NAME GEOMETRY [EXTRA PROPERTIES]
  printf '{"type":"Feature","properties":{"name":"%s"%s},"geometry":%s}' "$1" "${3:-}" "$2"
}
collection() { local IFS=,; printf '{"type":"FeatureCollection","features":[%s]}\n' "$*"; }
town=$(feature Wien '{"type":"Point","coordinates":[16.37,48.21]}' ',"class":3')
river=$(feature Donau '{"type":"LineString","coordinates":[[8,48],[16,48.2],[29.6,45.2]]}' ',"kind":"River"')
lake=$(feature Neusiedl '{"type":"Polygon","coordinates":[[[16.7,47.7],[16.9,47.7],[16.9,47.9],[16.7,47.7]]]}' \
  ',"kind":"Lake","date":"2024-01-15T13:45:00"')
ring=$(feature Ring '{"type":"Polygon","coordinates":[[[16.3,48.2],[16.4,48.2],[16.4,48.3],[16.3,48.2]]]}' \
  ',"kind":"Road"')
collection "$town" "$river" "$lake" > good.geojson
printf 'object data\n' > object.txt

run 0 create db --description checks
run 0 import db good.geojson
run 0 put db object.txt
[ "$(items db)" = 4 ] || fail "setup: $(items db) items"
before=$(sums)

# --- Outputs never overwrite a file of the database, whatever the spelling of its name. ---
mkdir sub
ln db.orvgds hardlink
ln -s db.orvgds symlink
ln -s "$PWD/db.orvgdd" abslink
for target in db.orvgds db.orvgdd db.orvgi0 db.orvgi1 db.orvgi2 db.orvgi3 db.orvgi4 hardlink symlink abslink \
  sub/../db.orvgds ./db.orvgi3 "$PWD/db.orvgds"; do
  run 1 export db "$target"
  expect_err "database's own file" "export onto $target"
  run 1 get db 4 "$target"
  expect_err "database" "get onto $target"
  [ "$(sums)" = "$before" ] || fail "export onto $target changed the database"
done
run 0 list db
for name in Wien Donau Neusiedl object.txt; do
  printf '%s' "$OUT" | grep -q "$name" || fail "after the refused exports: $name missing from the list"
done
# The database's own file as the input of put is refused too, and the message names the database.
run 1 put db db.orvgds
expect_err 'Component "db"' "put of the summary file"

# --- An output is replaced whole or not at all. ---
run 0 export db out.geojson
[ -z "$ERR" ] || fail "export: unexpected message $ERR"
[ "$(grep -c '"type": "Feature"' out.geojson)" = 3 ] || fail "export: not 3 features in out.geojson"
python3 - <<'EOF' || fail "export: out.geojson is not the expected GeoJSON"
import json
d = json.load(open("out.geojson"))
names = [f["properties"]["name"] for f in d["features"]]
assert names == ["Wien", "Donau", "Neusiedl"], names
assert d["features"][2]["geometry"]["type"] == "Polygon"
EOF
# A long line makes a large export; a file size limit makes its writing fail midway.
python3 -c '
import json
pts = [[i * 0.001, 47.0] for i in range(5000)]
f = {"type": "Feature", "properties": {"name": "Long"}, "geometry": {"type": "LineString", "coordinates": pts}}
json.dump({"type": "FeatureCollection", "features": [f]}, open("long.geojson", "w"))'
run 0 create big
run 0 import big long.geojson
printf 'previous content\n' > kept.geojson
(trap '' XFSZ; ulimit -f 32; timeout 10 "$tool" export big kept.geojson >/dev/null 2>err.txt)
[ $? -eq 1 ] || fail "export beyond the file size limit: not exit status 1"
[ "$(cat kept.geojson)" = "previous content" ] || fail "a failed export changed its target"
ls -A | grep -q orvgdb- && fail "a failed export left its temporary file"
# A target that is not a regular file is refused without being opened.
mkfifo target.fifo
run 1 export db target.fifo
expect_err "not a regular file" "export onto a FIFO"
run 1 export db sub
expect_err "not a regular file" "export onto a folder"
[ -p target.fifo ] || fail "export replaced the FIFO"

# --- A FIFO in the place of a database file is refused at once (no blocking open). ---
mkfifo fifo.orvgds
: > fifo.orvgdd
run 1 info fifo
expect_err "fifo.orvgds is not a regular file" "FIFO summary"
for k in 0 4; do
  rm -f fx.*
  cp db.orvgds fx.orvgds && cp db.orvgdd fx.orvgdd && mkfifo fx.orvgi$k
  for cmd in info list export; do
    if [ $cmd = export ]; then run 1 $cmd fx fx.geojson; else run 1 $cmd fx; fi
    expect_err "fx.orvgi$k is not a regular file" "FIFO index $k, $cmd"
  done
done
mkfifo input.fifo
run 1 import db input.fifo
expect_err "input.fifo: not a regular file" "import from a FIFO"
run 1 put db input.fifo
expect_err "not a regular file" "put from a FIFO"
run 1 import db sub
expect_err "not a regular file" "import from a folder"
run 1 import db missing.geojson
expect_err "missing.geojson" "import of a missing file"
run 1 info nodb
expect_err "no database at nodb" "missing database"
: > stray.orvgi3
run 1 create stray
expect_err "exists already" "create over a stray index file"

# --- Import stores every feature or none; a bad third feature is named, nothing is stored. ---
# Each row: the third feature (geometry | extra properties) | a fragment of the expected message.
before=$(sums)
while IFS='|' read -r geometry props expect; do
  bad=$(feature Dritte "$geometry" "$props")
  collection "$town" "$river" "$bad" "$ring" "$town" > bad.geojson
  run 1 import db bad.geojson
  expect_err 'feature 3 of 5 "Dritte"' "bad feature ($expect)"
  expect_err "$expect" "bad feature ($expect)"
  expect_err "nothing imported" "bad feature ($expect)"
  [ "$(sums)" = "$before" ] || fail "bad feature ($expect): the database changed"
done <<'EOF'
{"type":"LineString","coordinates":[[1,2],[3,4]]}|,"kind":"river"|"river" is not a kind that can be imported (did you mean "River"?
{"type":"LineString","coordinates":[[1,2],[3,4]]}|,"kind":"Lakes"|"Lakes" is not a kind
{"type":"LineString","coordinates":[[1,2],[3,4]]}|,"kind":"BLOB"|"BLOB" is not a kind
{"type":"Point","coordinates":[1,2]}|,"kind":"River"|kind "River" needs a LineString or Polygon
{"type":"LineString","coordinates":[[1,2],[3,4]]}|,"kind":"Town"|kind "Town" needs a Point
{"type":"LineString","coordinates":null}||has no coordinates
{"type":"Point"}||has no coordinates
{"type":"LineString","coordinates":[]}||LineString has 0 position(s)
{"type":"LineString","coordinates":[[1,2]]}||LineString has 1 position(s)
{"type":"Polygon","coordinates":[]}||Polygon has no rings
{"type":"Polygon","coordinates":[[]]}||outer ring has 0 corner(s)
{"type":"Polygon","coordinates":[[[1,2],[3,4],[1,2]]]}||outer ring has 2 corner(s)
{"type":"MultiPoint","coordinates":[[1,2]]}||"MultiPoint" cannot be imported
null||has no geometry
{"type":"Point","coordinates":[190,2]}||longitude 190 is outside -180..180
{"type":"Point","coordinates":[1,-91]}||latitude -91 is outside -90..90
{"type":"Point","coordinates":["a",2]}||is not a position
{"type":"Point","coordinates":[1,2]}|,"date":"99999-01-01T00:00:00"|is not a date of the form yyyy-mm-ddTHH:MM:SS
{"type":"Point","coordinates":[1,2]}|,"date":"2024-02-30T00:00:00"|is not a date of the form
{"type":"Point","coordinates":[1,2]}|,"date":"2024-01-15T13:45:00junk"|is not a date of the form
{"type":"Point","coordinates":[1,2]}|,"date":1e12|is not a day number within years 1..9999
{"type":"Point","coordinates":[1,2]}|,"date":true|property "date" must be a text
{"type":"Point","coordinates":[1,2]}|,"class":300|property "class" must be a whole number from 0 to 255
{"type":"Point","coordinates":[1,2]}|,"tag":1.5|property "tag" must be a whole number
EOF
collection "$town" "$river" '{"type":"Feature","properties":{"name":5},"geometry":{"type":"Point","coordinates":[1,2]}}' \
  > bad.geojson
run 1 import db bad.geojson
expect_err 'feature 3 of 3: property "name" must be a text, not 5' "a name that is a number"
# Whole-file errors name the file and what is wrong, in words of this tool.
while IFS='|' read -r text expect; do
  printf '%s' "$text" > bad.geojson
  run 1 import db bad.geojson
  expect_err "bad.geojson: " "file \"$text\""
  expect_err "$expect" "file \"$text\""
done <<'EOF'
{"type":"FeatureCollection","features":[|not valid JSON at line 1, column 40
{"features":[1,2,x]}|not valid JSON at line 1, column 18
{"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[1e400,2]}}]}|number overflow
{"type":"FeatureCollection"}|no "features" list
{"type":"Topology","features":[]}|its "type" is "Topology"
[1,2]|not a JSON object
EOF
[ "$(sums)" = "$before" ] || fail "a bad file changed the database"
# Several bad features: each is named.
collection "$(feature A '{"type":"Point","coordinates":[1,200]}')" "$town" \
  "$(feature B '{"type":"Point","coordinates":[1,2]}' ',"kind":"road"')" > bad.geojson
run 1 import db bad.geojson
expect_err 'feature 1 of 3 "A"' "two bad features"
expect_err 'feature 3 of 3 "B"' "two bad features"
expect_err "2 of 3 features" "two bad features"
# A failure while storing takes back what the import had stored.
python3 -c '
import json
fs = [{"type": "Feature", "properties": {"name": "T%d" % i}, "geometry": {"type": "Point", "coordinates": [i, i]}}
      for i in range(3)]
fs.append({"type": "Feature", "properties": {"name": "Long"},
           "geometry": {"type": "LineString", "coordinates": [[i * 0.01, 1] for i in range(5000)]}})
json.dump({"type": "FeatureCollection", "features": fs}, open("tolarge.geojson", "w"))'
(trap '' XFSZ; ulimit -f 32; timeout 10 "$tool" import db tolarge.geojson >/dev/null 2>err.txt)
[ $? -eq 1 ] || fail "import beyond the file size limit: not exit status 1"
grep -q "feature 4 could not be stored" err.txt || fail "store failure: $(cat err.txt)"
grep -q "the 3 feature(s) stored before it were removed again" err.txt || fail "store failure: $(cat err.txt)"
[ "$(items db)" = 4 ] || fail "store failure: $(items db) items remain, expected 4"
# A polygon of a line kind keeps its closing point; a good file imports whole.
collection "$ring" > ring.geojson
run 0 import db ring.geojson
[ "$OUT" = "imported 1 features" ] || fail "ring import: $OUT"
run 0 export db ring-out.geojson
python3 - <<'EOF' || fail "a ring road lost its closing point"
import json
f = [f for f in json.load(open("ring-out.geojson"))["features"] if f["properties"]["name"] == "Ring"][0]
c = f["geometry"]["coordinates"]
assert f["geometry"]["type"] == "LineString" and len(c) == 4 and c[0] == c[-1], f
EOF

# --- Export reports a damaged item, writes the others and exits with status 1. ---
rm -f dmg.*
run 0 create dmg
collection "$town" "$river" "$lake" > three.geojson
run 0 import dmg three.geojson
truncate -s 300 dmg.orvgdd  # the header, the river's 24 bytes and part of the lake's block
run 1 export dmg dmg.geojson
expect_err "entry 3 (id 3, \"Neusiedl\") is damaged" "damaged item"
expect_err "1 damaged item(s) left out" "damaged item"
python3 -c 'import json; d = json.load(open("dmg.geojson")); assert [f["properties"]["name"] for f in d["features"]] == ["Wien", "Donau"]' ||
  fail "the undamaged items were not exported"

# --- add-town refuses what is not a finite number in range; nothing is added then. ---
while IFS='|' read -r args expect; do
  # shellcheck disable=SC2086
  run 2 add-town db X $args
  expect_err "$expect" "add-town $args"
done <<'EOF'
nan 16|latitude "nan" is not a finite number
48 inf|longitude "inf" is not a finite number
48 -inf|longitude "-inf" is not a finite number
91 16|latitude 91 is outside -90..90
48 16 --altitude nan|"nan" is not a finite number
48 16 --altitude inf|"inf" is not a finite number
48 16 --altitude 1e6|altitude (metres) 1e6 is outside -12000..100000
48 16 --altitude -20000|is outside -12000..100000
48 16 --altitude 12abc|"12abc" is not a number
48 16 --class 256|--class must be a whole number from 0 to 255
EOF
[ "$(items db)" = 5 ] || fail "refused add-town calls added items: $(items db)"
run 0 add-town db Everest 27.988 86.925 --altitude 8848
[ "$(items db)" = 6 ] || fail "add-town with a good altitude"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "orvgdb: all checks passed"
