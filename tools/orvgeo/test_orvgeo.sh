#!/usr/bin/env bash
# Checks the orvgeo tool: conversions against GeographicLib's GeoConvert and CartConvert and
# PROJ's cs2cs, bad input lines, usage errors and the exit status.
# Usage: test_orvgeo.sh ORVGEO GEOCONVERT CARTCONVERT CS2CS
set -u
orvgeo=$1 geoconvert=${2:-} cartconvert=${3:-} cs2cs=${4:-}
for tool in "$geoconvert" "$cartconvert" "$cs2cs"; do
  if [ -z "$tool" ] || [ ! -x "$tool" ]; then
    echo "FAIL: peer tool missing ($tool); install geographiclib-tools and proj-bin" >&2
    exit 1
  fi
done
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# near A B TOL: every numeric field of the lines A and B differs by at most TOL; the other
# fields must be equal.
near() {
  awk -v a="$1" -v b="$2" -v tol="$3" 'BEGIN {
    na = split(a, x, " "); nb = split(b, y, " ");
    if (na != nb || na == 0) exit 1;
    for (i = 1; i <= na; i++) {
      if (x[i] ~ /^-?[0-9.]+$/ && y[i] ~ /^-?[0-9.]+$/) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > tol) exit 1 }
      else if (x[i] != y[i]) exit 1;
    }
  }'
}

# compare NAME TOL OURS PEERS: line by line.
compare() {
  local name=$1 tol=$2 ours=$3 peers=$4
  local n1 n2
  n1=$(printf '%s\n' "$ours" | wc -l) n2=$(printf '%s\n' "$peers" | wc -l)
  [ "$n1" = "$n2" ] || { fail "$name: $n1 lines against $n2"; return; }
  while IFS= read -r o && IFS= read -r p <&3; do
    near "$o" "$p" "$tol" || fail "$name: got \"$o\", peer \"$p\""
  done < <(printf '%s\n' "$ours") 3< <(printf '%s\n' "$peers")
}

points='48.2082 16.3738
-33.8688 151.2093
78.2232 15.6267
0 3
-0.5 -70.1
60 5
-89.5 45
85 -120'

# Geographic to UTM/UPS: GeoConvert writes "33n" where orvgeo writes the band "33U"; compare the
# numbers and the zone, and the hemisphere through the band letter.
ours=$(printf '%s\n' "$points" | "$orvgeo" --to utm) || fail "utm: exit status $?"
peers=$(printf '%s\n' "$points" | "$geoconvert" -u -p 3)
ours_norm=$(printf '%s\n' "$ours" | awk '{ z = $1;
  if (z ~ /^[0-9]+[A-Z]$/) { b = substr(z, length(z)); z = substr(z, 1, length(z) - 1) (b < "N" ? "s" : "n") }
  else z = tolower(z);
  print z, $2, $3 }')
compare "geo->utm" 0.005 "$ours_norm" "$peers"

# UTM and UPS to geographic.
grid='33U 601000 5340000
56H 334368.634 6250948.345
31N 500000 0
19M 488900 9944730
N 2100000 1900000
S 1950000 2050000'
ours=$(printf '%s\n' "$grid" | "$orvgeo" --to geo) || fail "utm->geo: exit status $?"
peer_in=$(printf '%s\n' "$grid" | awk '{ z = $1;
  if (z ~ /^[0-9]+[A-Z]$/) { b = substr(z, length(z)); z = substr(z, 1, length(z) - 1) (b < "N" ? "s" : "n") }
  else z = tolower(z);
  print z, $2, $3 }')
peers=$(printf '%s\n' "$peer_in" | "$geoconvert" -p 6 | awk '{ printf "%.8f %.8f\n", $1, $2 }')
compare "utm->geo" 2e-8 "$ours" "$peers"

# Geographic to geocentric and back, against CartConvert.
geo3='47 13 500
0 0 0
90 0 0
-90 0 -100
-33.8688 151.2093 58
12.5 -179.9 8848'
ours=$("$orvgeo" --to geocentric 47 13 500)
[ "$ours" = "4246332.715 980343.153 4642130.466" ] || fail "geocentric argument form: \"$ours\""
ours=$(printf '%s\n' "$geo3" | "$orvgeo" --to geocentric)
peers=$(printf '%s\n' "$geo3" | "$cartconvert" -p 3)
compare "geo->geocentric" 0.0015 "$ours" "$peers"
ours=$(printf '%s\n' "$peers" | "$orvgeo" --from geocentric --to geo)
peers=$(printf '%s\n' "$peers" | "$cartconvert" -r -p 9 | awk '{ printf "%.8f %.8f %.3f\n", $1, $2, $3 }')
compare "geocentric->geo" 0.0015 "$(printf '%s\n' "$ours" | awk '{ if ($1 == 90 || $1 == -90) $2 = "0.00000000"; print }')" \
  "$(printf '%s\n' "$peers" | awk '{ if ($1 == 90 || $1 == -90) $2 = "0.00000000"; print }')"

# Degrees-minutes-seconds in, both orders of the hemispheres, and dms out read back in.
ours=$(printf '%s\n' "48d12'29.5\"N 16d22'25.7\"E" "16d22'25.7\"E 48d12'29.5\"N" "48:12:29.5 16:22:25.7" \
  "S33d52'07.68\" E151d12'33.48\"" | "$orvgeo")
expected='48.20819444 16.37380556
48.20819444 16.37380556
48.20819444 16.37380556
-33.86880000 151.20930000'
[ "$ours" = "$expected" ] || fail "dms input: got \"$ours\""
dms=$(printf '%s\n' "$points" | "$orvgeo" --to dms)
back=$(printf '%s\n' "$dms" | "$orvgeo")
compare "dms round trip" 1e-7 "$back" "$(printf '%s\n' "$points" | awk '{ printf "%.8f %.8f\n", $1, $2 }')"

# Datum shift against cs2cs with +towgs84 (position-vector convention): Amersfoort to WGS 84.
ours=$("$orvgeo" --datum-from 13 --datum-to 269 52.1 5.4 40 | awk '{ print $1, $2 }')
peer=$(echo "5.4 52.1 40" | "$cs2cs" -f %.9f \
  +proj=longlat +a=6377397.155 +b=6356078.96284 +towgs84=565,49.9,465.8,-0.409,0.36,-1.869,4.08 +no_defs \
  +to +proj=longlat +datum=WGS84 +no_defs | awk '{ printf "%.8f %.8f\n", $2, $1 }')
near "$ours" "$peer" 2e-8 || fail "datum shift: got \"$ours\", cs2cs \"$peer\""

# A bad line: reported on stderr with its number and text, "ERROR" in its place, the rest converted,
# exit status 1.
out=$(printf '%s\n' "48 16" "48 nonsense" "" "91 0" "33U 601000 5340000" | "$orvgeo" --to utm 2>err.txt)
status=$?
[ $status -eq 1 ] || fail "bad line: exit status $status, expected 1"
[ "$(printf '%s\n' "$out" | sed -n 2p)" = "ERROR" ] || fail "bad line: no ERROR in its place: \"$out\""
[ "$(printf '%s\n' "$out" | sed -n 3p)" = "" ] || fail "blank line: not kept blank"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 5 ] || fail "bad line: not one output line per input line"
[ "$(printf '%s\n' "$out" | sed -n 5p)" = "33U 601000.000 5340000.000" ] || fail "line after errors: \"$out\""
grep -q 'line 2 "48 nonsense"' err.txt || fail "bad line: message does not name line 2: $(cat err.txt)"
grep -q 'line 4 "91 0".*outside' err.txt || fail "bad line: message does not name line 4: $(cat err.txt)"
for bad in "nan 0" "0 inf" "1e400 0" "33U 601000 nan" "33Z 1 2" "N 1 2 3" "48d61' 16" "--5 3"; do
  if "$orvgeo" -- $bad >/dev/null 2>&1; then fail "accepted bad input \"$bad\""; fi
done
rm -f err.txt

# Usage errors exit with status 2; --help with 0 and names every kind.
for args in "--bogus" "--to" "--to mgrs 1 2" "--datum-from 0 --datum-to 269 1 2" "--datum-from 13 1 2" \
  "--ellipsoid gelNothing 1 2" "--ellipsoid gelBess41 --datum-from 13 --datum-to 269 1 2"; do
  "$orvgeo" $args >/dev/null 2>&1 </dev/null
  status=$?
  [ $status -eq 2 ] || fail "usage error \"$args\": exit status $status, expected 2"
done
help=$("$orvgeo" --help) || fail "--help: exit status $?"
for word in --from --to --ellipsoid --datum-from --datum-to geo dms utm ups geocentric "Exit status"; do
  printf '%s' "$help" | grep -q -- "$word" || fail "--help does not mention $word"
done
# The ellipsoid chosen by name and by identifier gives the same result, another than WGS 84's.
a=$("$orvgeo" --ellipsoid "bessel 1841" --to utm 48 16)
b=$("$orvgeo" --ellipsoid gelBess41 --to utm 48 16)
c=$("$orvgeo" --to utm 48 16)
[ "$a" = "$b" ] && [ "$a" != "$c" ] || fail "ellipsoid choice: \"$a\" \"$b\" \"$c\""

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "orvgeo: all checks passed"
