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

# One rule for numbers: a decimal number (exponent allowed) is read, then range-checked; other
# text is "not a number" ("not an angle" for latitude and longitude). Each row: input | message.
while IFS='|' read -r input expect; do
  # shellcheck disable=SC2086
  msg=$("$orvgeo" -- $input 2>&1 >/dev/null) && fail "accepted \"$input\""
  printf '%s' "$msg" | grep -qF -- "$expect" || fail "\"$input\": message \"$msg\" lacks \"$expect\""
done <<'EOF'
99 0|latitude "99" is outside -90..90
1e308 0|latitude "1e308" is outside -90..90
1e400 0|latitude "1e400" is outside -90..90
-1e400 0|latitude "-1e400" is outside -90..90
0 4.8e3|longitude "4.8e3" is outside -180..180
16d22'E 1e3N|latitude "1e3N" is outside -90..90
4.8e1x 0|"4.8e1x" is not an angle
N48 S16|both angles carry a hemisphere letter of the same axis
nan 0|"nan" is not an angle
1.2.3 0|"1.2.3" is not an angle
33U 1e400 5340000|UTM easting "1e400" is outside 0..1000000
33U 601000 -1|UTM northing "-1" is outside 0..10000000
33U 601000 5340000x|"5340000x" is not a number
33U 601000 inf|"inf" is not a number
N 5e6 2000000|UPS x "5e6" is outside 0..4000000
N 2000000 0x10|"0x10" is not a number
48 16 1e400|height "1e400" is outside the range of finite numbers
48 16 1e3m|"1e3m" is not a number
EOF
# Exponent forms and tiny numbers are plain numbers.
for row in "4.8e1 1.6E1|48.00000000 16.00000000" "1e-320 -1e-400|0.00000000 0.00000000" \
  "+48 +16 1e2|48.00000000 16.00000000 100.000"; do
  ours=$("$orvgeo" -- ${row%%|*}) || fail "\"${row%%|*}\" refused"
  [ "$ours" = "${row#*|}" ] || fail "\"${row%%|*}\": got \"$ours\", expected \"${row#*|}\""
done

# UPS is written only where it is read back: near the poles, x and y within 0..4000000.
msg=$("$orvgeo" --to ups -- 1 70 2>&1 >/dev/null) && fail "wrote UPS for latitude 1"
printf '%s' "$msg" | grep -qF "lies too far from the pole for UPS" || fail "UPS at latitude 1: \"$msg\""
ours=$("$orvgeo" --to ups -- -85 70) || fail "UPS refused at latitude -85"
back=$("$orvgeo" -- $ours) || fail "UPS \"$ours\" not read back"
near "$back" "-85 70" 1e-7 || fail "UPS \"$ours\" read back as \"$back\""

# UTM input outside its band or zone names the valid range, never an absurd latitude; it used to
# give results like latitude 9454020593475696.
while IFS='|' read -r input expect; do
  msg=$("$orvgeo" $input 2>&1 >/dev/null) && fail "accepted UTM \"$input\""
  printf '%s' "$msg" | grep -qF -- "$expect" || fail "UTM \"$input\": message \"$msg\" lacks \"$expect\""
  printf '%s' "$msg" | grep -qE '[0-9]{11}' && fail "UTM \"$input\": absurd number in \"$msg\""
done <<'EOF'
33U 601000 100000|does not lie in band U: the band covers latitudes 48..56, northings about 5316 km..6206 km
33U 0 0|does not lie in band U
33C 500000 3000000|does not lie in band C: the band covers latitudes -80..-72
33S 1000000 0|within 20 degrees of its central meridian at longitude 15
33U 1000000 10000000|within 20 degrees of its central meridian
33X 0 9999999|latitudes -80..84 within 20 degrees
33N 500000 9700000|latitudes -80..84
33X 100000 9300000|within 20 degrees
EOF

# Beyond 6 degrees from the central meridian: converted, with a warning on standard error. The
# accuracy stated in --help holds against GeoConvert (GeographicLib) projecting our result back
# into the same zone. Each row: UTM input | degrees off the meridian in the warning | tolerance (m).
while IFS='|' read -r input degrees tol; do
  ours=$("$orvgeo" $input 2>err.txt) || fail "UTM \"$input\" refused: $(cat err.txt)"
  if [ -z "$degrees" ]; then
    [ -s err.txt ] && fail "UTM \"$input\": unexpected message $(cat err.txt)"
  else
    grep -qF "warning: the position lies $degrees degrees from the central meridian of zone 33" err.txt ||
      fail "UTM \"$input\": no warning for $degrees degrees: $(cat err.txt)"
  fi
  back=$(printf '%s\n' "$ours" | "$geoconvert" -u -z 33 -p 4)
  near "$back" "$(printf '%s\n' "$input" | awk '{ print "33n", $2, $3 }')" "$tol" ||
    fail "UTM \"$input\" -> \"$ours\" -> GeoConvert \"$back\": beyond $tol m"
done <<'EOF'
33U 601000 5340000||0.002
33U 0 5340000|6.7|0.002
33W 119000 7770000|9.9|0.05
33X 67000 8330000|14.7|1.6
EOF
help=$("$orvgeo" --help)
for words in "3 degrees     1.6e-5" "6 degrees     8.4e-4" "10 degrees    2.3e-2" "20 degrees    4" \
  "more than 6 degrees from the central meridian is converted with a warning"; do
  printf '%s' "$help" | grep -qF -- "$words" || fail "--help does not state \"$words\""
done

# An echoed bad line is cut to 80 characters.
long=$(printf 'x%.0s' $(seq 200))
printf '%s 16\n' "$long" | "$orvgeo" >/dev/null 2>err.txt
echoed=$(sed -n 's/^orvgeo: line 1 "\([^"]*\)".*/\1/p' err.txt)
[ ${#echoed} -eq 80 ] && [ "${echoed: -3}" = "..." ] || fail "long line echoed as ${#echoed} characters: $(cat err.txt)"
rm -f err.txt

# Input that cannot be read (standard input a folder: read fails with EISDIR) is reported with
# its line number and exit status 1, not taken for the end of the input.
"$orvgeo" --to utm </ >out.txt 2>err.txt
status=$?
[ $status -eq 1 ] || fail "unreadable input: exit status $status, expected 1"
grep -q '^orvgeo: line 1 cannot be read' err.txt || fail "unreadable input: message \"$(cat err.txt)\""
# A line beyond 16 MiB is reported as unreadable (ERROR in its place) and the next one converted.
{ head -c $((16 * 1024 * 1024 + 1)) /dev/zero | tr '\0' '1'; printf '\n48 16\n'; } | "$orvgeo" --to utm >out.txt 2>err.txt
status=$?
[ $status -eq 1 ] || fail "over-long line: exit status $status, expected 1"
[ "$(sed -n 1p out.txt)" = "ERROR" ] && [ "$(wc -l <out.txt)" -eq 2 ] || fail "over-long line: output \"$(head -c 200 out.txt)\""
grep -q '^orvgeo: line 1 cannot be read: longer than 16 MiB' err.txt || fail "over-long line: message \"$(head -c 200 err.txt)\""
rm -f out.txt err.txt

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
