#!/usr/bin/env bash
# Runs orvgeo-atlas's tour offscreen and checks its pictures (orvgeo-atlas-pngcheck), the position
# texts of its status bar (against GeographicLib's GeoConvert), the relief GeoTIFFs and calibration
# files of the first and a later start (against GDAL's gdalinfo and gdallocationinfo), and its
# usage errors.
# Usage: test_demo.sh ORVGEO-ATLAS PNGCHECK [GEOCONVERT]
# Exits 77 (skipped) only when Debian's marble-qt-data is not installed.
set -u
demo=$1 check=$2 geoconvert=${3:-}
marble=/usr/share/marble/data/maps/earth
if [ ! -f "$marble/bluemarble/bluemarble.jpg" ] || [ ! -d "$marble/srtm/3" ]; then
  echo "SKIP: Debian's marble-qt-data is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
if [ -z "$geoconvert" ] || [ ! -x "$geoconvert" ]; then
  echo "FAIL: GeoConvert missing; install geographiclib-tools" >&2
  exit 1
fi
for tool in gdalinfo gdallocationinfo; do
  command -v $tool >/dev/null || { echo "FAIL: $tool missing; install gdal-bin" >&2; exit 1; }
done
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
W=1024 H=1120

# First start: the relief maps are made, the calibration files written, the tour rendered.
begin=$(date +%s%N)
out=$(timeout 150 "$demo" --out "$tmp/tour" --data "$tmp/data" --size ${W}x$H 2>"$tmp/err")
status=$?
printf '%s\n' "$out"
echo "first start: $(( ($(date +%s%N) - begin) / 1000000 )) ms"
[ $status -eq 0 ] || fail "tour: exit status $status: $(cat "$tmp/err")"
[ "$(printf '%s\n' "$out" | grep -c '^wrote calibration ')" = 8 ] || fail "first start did not write 8 calibration files"
[ "$(ls "$tmp/data"/*.xml 2>/dev/null | wc -l)" = 8 ] || fail "the data folder does not hold 8 calibration files"
[ "$(printf '%s\n' "$out" | grep -c '^wrote relief ')" = 7 ] || fail "first start did not make 7 relief maps"
[ "$(ls "$tmp/data"/*.tif 2>/dev/null | wc -l)" = 7 ] || fail "the data folder does not hold 7 relief maps"
printf '%s\n' "$out" | grep -q '^making relief world-relief: 50%$' || fail "no progress shown while making the world relief"
printf '%s\n' "$out" | grep -q "^10 pictures in $tmp/tour\$" || fail "the tour does not report its 10 pictures"
ls "$tmp/data" | grep -q '\.tmp$' && fail "temporary files left: $(ls "$tmp/data")"

# The relief GeoTIFFs: size, corners and coordinate system by gdalinfo; tiles and overviews of the
# world relief; colours by gdallocationinfo (sea blue, Tibet light grey to white, the Ganges plain
# green; the relief is not grey).
relief_check() {  # FILE WIDTH HEIGHT WEST NORTH EAST SOUTH
  local info; info=$(gdalinfo "$1" 2>&1) || { fail "gdalinfo cannot read $1"; return; }
  printf '%s\n' "$info" | grep -q "^Size is $2, $3\$" || fail "$1: size is not $2 x $3"
  printf '%s\n' "$info" | grep -q 'ID\["EPSG",4326\]\]$' || fail "$1: coordinate system is not EPSG:4326"
  awk -v w="$4" -v n="$5" -v e="$6" -v s="$7" -F'[(),]+' '
    /^Upper Left/ { ul = (($2 - w) ^ 2 < 1e-12 && ($3 - n) ^ 2 < 1e-12) }
    /^Lower Right/ { lr = (($2 - e) ^ 2 < 1e-12 && ($3 - s) ^ 2 < 1e-12) }
    END { exit !(ul && lr) }' <<<"$info" || fail "$1: corners are not ($4, $5) and ($6, $7)"
  printf '%s\n' "$info" | grep -q '^Band 1 Block=256x256 Type=Byte, ColorInterp=Red$' || fail "$1: not tiled 256 x 256 RGB"
  printf '%s\n' "$info" | grep -q 'COMPRESSION=YCbCr JPEG' || fail "$1: not JPEG (YCbCr) compressed"
}
relief_check "$tmp/data/world-relief.tif" 21600 10800 -180 90 180 -90
relief_check "$tmp/data/himalaya.tif" 675 675 67.5 45 90 22.5
relief_check "$tmp/data/europe-arctic.tif" 675 675 0 90 45 45
gdalinfo "$tmp/data/world-relief.tif" | grep -q '^  Overviews: 10800x5400, 5400x2700, 2700x1350, 1350x675, 675x338, 338x169$' ||
  fail "the world relief lacks its overviews"
colour() {  # FILE LON LAT -> "r g b"
  gdallocationinfo -valonly -wgs84 "$1" "$2" "$3" | tr '\n' ' '
}
expect_colour() {  # FILE LON LAT WHAT AWK-CONDITION
  local c; c=$(colour "$1" "$2" "$3")
  awk -v c="$c" "BEGIN { split(c, v, \" \"); r = v[1]; g = v[2]; b = v[3]; exit !($5) }" ||
    fail "$1 at $2, $3: $4 expected, rgb $c"
}
for f in "$tmp/data/world-relief.tif" "$tmp/data/himalaya.tif"; do
  expect_colour "$f" 88 33 "light grey to white (Tibet)" 'r > 170 && g > 170 && b > 150 && r - b < 50'
  expect_colour "$f" 81.5 26.5 "green (the Ganges plain)" 'g > r && g > b + 20'
done
expect_colour "$tmp/data/world-relief.tif" -140 -30 "blue (South Pacific)" 'b > r + 60 && b > g + 30'
expect_colour "$tmp/data/world-relief.tif" 86.925 27.988 "light (Everest)" 'r > 170 && g > 170 && b > 150'
expect_colour "$tmp/data/europe-arctic.tif" 3 56.5 "blue (North Sea)" 'b > r + 40 && b > g'
"$check" "$tmp/tour" $W $H || fail "pictures"

# The status bar's texts against GeoConvert: the decimal degrees give the same UTM position (to
# the metre; ours truncates) and the degrees-minutes-seconds read back to the same degrees.
n=0
while IFS= read -r line; do
  n=$((n + 1))
  read -r lat ns lon ew dlat dns dlon dew utm zone east north <<<"$(printf '%s\n' "$line" | sed 's/°/ /; s/°/ /' |
    awk '{ printf "%s %s %s %s %s %s %s %s %s %s %s %s\n", $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12 }')"
  # After the sed above the decimal fields are "48.85660 N" and the DMS ones keep their own "°".
  [ "$ns" = S ] && lat="-$lat"
  [ "$ew" = W ] && lon="-$lon"
  [ "$utm" = UTM ] || { fail "no UTM in \"$line\""; continue; }
  peer=$("$geoconvert" -u -p 0 <<<"$lat $lon") || { fail "GeoConvert rejects $lat $lon"; continue; }
  awk -v z="$zone" -v e="$east" -v n="$north" -v p="$peer" 'BEGIN {
    split(p, q, " "); zn = z + 0; pz = q[1] + 0;
    de = e - q[2]; dn = n - q[3]; if (de < 0) de = -de; if (dn < 0) dn = -dn;
    exit !(zn == pz && de <= 1 && dn <= 1) }' || fail "UTM \"$zone $east $north\" against GeoConvert \"$peer\" for $lat $lon"
  back=$("$geoconvert" -p 5 <<<"$dlat$dns $dlon$dew") || { fail "GeoConvert cannot read \"$dlat$dns $dlon$dew\""; continue; }
  awk -v a="$lat $lon" -v b="$back" 'BEGIN { split(a, x, " "); split(b, y, " ");
    d1 = x[1] - y[1]; d2 = x[2] - y[2]; if (d1 < 0) d1 = -d1; if (d2 < 0) d2 = -d2;
    exit !(d1 < 5e-5 && d2 < 5e-5) }' || fail "DMS \"$dlat$dns $dlon$dew\" reads back as \"$back\", not $lat $lon"
done < <(printf '%s\n' "$out" | sed -n 's/^  position: //p')
[ $n = 10 ] || fail "$n position texts instead of 10"
# Each picture's position text names the place the tour pointed at (within a pixel of the map).
printf '%s\n' "$out" | awk '
  /png  after/ { name = $1; sub(/.*\//, "", name) }
  /^  position: / { print name, $2, $3, $4, $5 }' >"$tmp/positions"
while read -r name lat ns lon ew; do
  lat=${lat%°}; lon=${lon%°}
  [ "$ns" = S ] && lat="-$lat"
  [ "$ew" = W ] && lon="-$lon"
  case $name in
    01-*|02-*|03-*|05-*|08-*) want="48.8566 2.3522" ;;
    04-*|09-*) want="46.948 7.4474" ;;
    06-*|10-*) want="27.7017 85.3206" ;;
    07-*) want="-16.5 -68.15" ;;
  esac
  awk -v a="$lat $lon" -v b="$want" 'BEGIN { split(a, x, " "); split(b, y, " ");
    d1 = x[1] - y[1]; d2 = x[2] - y[2]; if (d1 < 0) d1 = -d1; if (d2 < 0) d2 = -d2;
    exit !(d1 < 0.25 && d2 < 0.25) }' || fail "$name: the status bar shows $lat $lon, not the place pointed at ($want)"
done <"$tmp/positions"

# A later start keeps good calibration files and relief maps and replaces damaged ones: a cut
# calibration file, a relief map with a damaged header, one cut short (as an interrupted copy
# leaves it); a temporary file of an ended process is removed. (The large world relief is checked
# the same way, its overviews included; making it again would only cost time here.)
head -c 60 "$tmp/data/himalaya.xml" >"$tmp/cut" && mv "$tmp/cut" "$tmp/data/himalaya.xml"
printf 'damaged!' | dd of="$tmp/data/central-andes.tif" bs=1 seek=0 conv=notrunc status=none
size=$(stat -c %s "$tmp/data/central-europe.tif")
truncate -s $((size - 5000)) "$tmp/data/central-europe.tif"
true & dead=$!; wait $dead
echo partial >"$tmp/data/world-relief.tif.$dead-0badc0de0000.tmp"
out=$(timeout 150 "$demo" --out "$tmp/tour2" --data "$tmp/data" --size ${W}x$H 2>"$tmp/err") ||
  fail "second tour: $(cat "$tmp/err")"
wrote=$(printf '%s\n' "$out" | sed -n 's/^wrote calibration //p')
[ "$wrote" = "$tmp/data/himalaya.xml" ] || fail "second start wrote \"$wrote\" instead of the damaged himalaya.xml alone"
wrote=$(printf '%s\n' "$out" | sed -n 's/^wrote relief \([^ ]*\) .*/\1/p' | tr '\n' ' ')
[ "$wrote" = "$tmp/data/central-europe.tif $tmp/data/central-andes.tif " ] ||
  fail "second start made the relief maps \"$wrote\" instead of the damaged central-europe.tif and central-andes.tif"
grep -q "replaced the relief map $tmp/data/central-europe.tif: tile .* lies beyond the end of the file" "$tmp/err" ||
  fail "the cut central-europe.tif is not named: $(cat "$tmp/err")"
grep -q "replaced the relief map $tmp/data/central-andes.tif: it does not open" "$tmp/err" ||
  fail "the damaged central-andes.tif is not named: $(cat "$tmp/err")"
[ ! -e "$tmp/data/world-relief.tif.$dead-0badc0de0000.tmp" ] || fail "the stale temporary file was not removed"
"$check" "$tmp/tour2" $W $H || fail "pictures of the second start"

# A start with everything in place makes nothing.
out=$(timeout 100 "$demo" --out "$tmp/tour4" --data "$tmp/data" --size 640x480 2>"$tmp/err") ||
  fail "third tour: $(cat "$tmp/err")"
printf '%s\n' "$out" | grep -q '^wrote \|^making relief' && fail "a start with every file in place wrote: $out"

# Two first starts at the same moment, on one data folder: both succeed, a missing relief map is
# made once (the other start waits for it), and only the complete files are left (no temporary
# file). The relief maps are in place (links to the first start's), but for one in the first round.
for round in 1 2 3; do
  d="$tmp/shared$round"
  mkdir -p "$d" && ln "$tmp/data"/*.tif "$d"/
  [ $round = 1 ] && rm "$d/himalaya.tif"
  timeout 150 "$demo" --out "$tmp/a$round" --data "$d" --size 640x480 >"$tmp/a.out" 2>"$tmp/a.err" &
  pa=$!
  timeout 150 "$demo" --out "$tmp/b$round" --data "$d" --size 640x480 >"$tmp/b.out" 2>"$tmp/b.err" &
  pb=$!
  wait $pa || fail "simultaneous start A (round $round): $(cat "$tmp/a.err")"
  wait $pb || fail "simultaneous start B (round $round): $(cat "$tmp/b.err")"
  [ "$(ls -A "$d" | grep -cv '^\.relief\.lock$')" = 15 ] || fail "simultaneous starts left $(ls -A "$d" | tr '\n' ' ')"
  made=$(cat "$tmp/a.out" "$tmp/b.out" | grep -c '^wrote relief ')
  want=0; [ $round = 1 ] && want=1
  [ "$made" = $want ] || fail "simultaneous starts (round $round) made $made relief maps, not $want"
done

# A calibration file that reads but puts the map elsewhere: named on the error output, written anew.
# (Its calibration points on the left edge move from 90 W to 100 W.)
sed -i '/,0,0\]/ s/-90\.00000,/-100.00000,/g' "$tmp/data/central-andes.xml"
out=$(timeout 100 "$demo" --out "$tmp/tour3" --data "$tmp/data" --size 640x480 2>"$tmp/err") ||
  fail "start after a wrong calibration: $(cat "$tmp/err")"
grep -q "central-andes.xml" "$tmp/err" || fail "the wrong calibration file is not named: $(cat "$tmp/err")"
[ "$(printf '%s\n' "$out" | sed -n 's/^wrote calibration //p')" = "$tmp/data/central-andes.xml" ] ||
  fail "the wrong calibration file was not written anew"

# Usage and missing data.
"$demo" --help | grep -q '^Usage: orvgeo-atlas' || fail "--help"
"$demo" --bogus >/dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown option does not exit with 2"
"$demo" --size 10x10 >/dev/null 2>&1; [ $? -eq 2 ] || fail "a bad size does not exit with 2"
for opt in --marble --data --out --screenshot; do
  "$demo" $opt "" >/dev/null 2>&1; status=$?
  [ $status -eq 2 ] || fail "an empty $opt exits with $status, not 2"
done
err=$("$demo" --marble "$tmp/nothing" --out "$tmp/x" 2>&1 >/dev/null); status=$?
[ $status -eq 3 ] || fail "missing marble data: exit status $status"
printf '%s\n' "$err" | grep -q 'apt-get install marble-qt-data' || fail "missing marble data: message \"$err\""
[ ! -e "$tmp/x" ] || fail "missing marble data still created the output folder"

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "orvgeo-atlas tour: all checks passed"
