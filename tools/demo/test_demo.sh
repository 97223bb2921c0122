#!/usr/bin/env bash
# Runs orvgeo-atlas's tour offscreen and checks its pictures (orvgeo-atlas-pngcheck), the position
# texts of its status bar (against GeographicLib's GeoConvert), the calibration files of the first
# and a later start, and its usage errors.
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
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
W=1024 H=1120

# First start: the calibration files are written, the tour rendered.
out=$(timeout 100 "$demo" --out "$tmp/tour" --data "$tmp/data" --size ${W}x$H 2>"$tmp/err")
status=$?
printf '%s\n' "$out"
[ $status -eq 0 ] || fail "tour: exit status $status: $(cat "$tmp/err")"
[ "$(printf '%s\n' "$out" | grep -c '^wrote calibration ')" = 7 ] || fail "first start did not write 7 calibration files"
[ "$(ls "$tmp/data"/*.xml 2>/dev/null | wc -l)" = 7 ] || fail "the data folder does not hold 7 calibration files"
printf '%s\n' "$out" | grep -q "^7 pictures in $tmp/tour\$" || fail "the tour does not report its 7 pictures"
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
[ $n = 7 ] || fail "$n position texts instead of 7"

# A later start keeps good calibration files and replaces a damaged one.
head -c 60 "$tmp/data/himalaya.xml" >"$tmp/cut" && mv "$tmp/cut" "$tmp/data/himalaya.xml"
out=$(timeout 100 "$demo" --out "$tmp/tour2" --data "$tmp/data" --size ${W}x$H 2>"$tmp/err") ||
  fail "second tour: $(cat "$tmp/err")"
wrote=$(printf '%s\n' "$out" | sed -n 's/^wrote calibration //p')
[ "$wrote" = "$tmp/data/himalaya.xml" ] || fail "second start wrote \"$wrote\" instead of the damaged himalaya.xml alone"
"$check" "$tmp/tour2" $W $H || fail "pictures of the second start"

# Two first starts at the same moment, on one empty data folder: both succeed, and only the seven
# complete calibration files are left (no temporary file).
for round in 1 2 3; do
  d="$tmp/shared$round"
  timeout 100 "$demo" --out "$tmp/a$round" --data "$d" --size 640x480 >"$tmp/a.out" 2>"$tmp/a.err" &
  pa=$!
  timeout 100 "$demo" --out "$tmp/b$round" --data "$d" --size 640x480 >"$tmp/b.out" 2>"$tmp/b.err" &
  pb=$!
  wait $pa || fail "simultaneous start A (round $round): $(cat "$tmp/a.err")"
  wait $pb || fail "simultaneous start B (round $round): $(cat "$tmp/b.err")"
  [ "$(ls -A "$d" | wc -l)" = 7 ] || fail "simultaneous starts left $(ls -A "$d" | tr '\n' ' ')"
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
