#!/usr/bin/env bash
# Checks orvgeo-render against GDAL: rasters made by gdal_translate and gdalwarp are rendered, the
# printed corners are placed back on the raster by gdaltransform, the picture's size and its
# marker are read back by gdalinfo and gdallocationinfo; errors and usage errors give 1 and 2.
# Usage: test_render.sh ORVGEO-RENDER WORKDIR
set -u
render=$1 work=$2
for tool in gdal_translate gdalwarp gdaltransform gdalinfo gdallocationinfo ogr2ogr python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool missing; install gdal-bin and python3" >&2; exit 1; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A 300 × 200 picture: a grey-blue ramp with a red 10 × 10 marker at pixels 60..69, 40..49.
python3 - <<'EOF'
w, h = 300, 200
out = bytearray(b"P6 %d %d 255\n" % (w, h))
for y in range(h):
    for x in range(w):
        if 60 <= x < 70 and 40 <= y < 50:
            out += bytes([255, 0, 0])
        else:
            g = 80 + (x + y) % 120
            out += bytes([g, g, 255 - g])
open("src.ppm", "wb").write(out)
EOF
gdal_translate -q -a_srs EPSG:32632 -a_ullr 500000 5300000 530000 5280000 src.ppm utm.tif || fail "gdal_translate"
gdal_translate -q -a_srs EPSG:4326 -a_ullr 10 48 11.5 47 src.ppm geo.tif || fail "gdal_translate"
gdalwarp -q -t_srs EPSG:3035 -r near geo.tif laea.tif || fail "gdalwarp"

# check NAME FILE ZOOM W H LAT LON TOL [OPTIONS...]: renders FILE; each printed corner, placed on
# FILE by gdaltransform, lies within TOL of the corner the view's centre and zoom give (the centre
# pixel rounded as the program rounds the view's top-left corner); the PNG has W × H pixels.
check() {
  local name=$1 file=$2 zoom=$3 w=$4 h=$5 lat=$6 lon=$7 tol=$8
  shift 8
  local out
  out=$("$render" "$file" --center "$lat,$lon" --zoom "$zoom" --size "${w}x$h" --out "$name.png" "$@" 2>/dev/null)
  [ $? -eq 0 ] || { fail "$name: exit status"; return; }
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 4 ] || { fail "$name: expected 4 corner lines, got: $out"; return; }
  local names
  names=$(printf '%s\n' "$out" | awk '{print $1}' | tr '\n' ' ')
  [ "$names" = "upper-left upper-right lower-left lower-right " ] || fail "$name: corner names $names"
  local centre
  centre=$(echo "$lon $lat" | gdaltransform -i -t_srs EPSG:4326 -output_xy "$file")
  local placed
  placed=$(printf '%s\n' "$out" | awk '{print $3, $2}' | gdaltransform -i -t_srs EPSG:4326 -output_xy "$file")
  awk -v c="$centre" -v p="$placed" -v z="$zoom" -v w="$w" -v h="$h" -v tol="$tol" -v name="$name" 'BEGIN {
    split(c, cc, " ");
    # the view: top-left map pixel = round(centre - size / (2 zoom)), in full-resolution pixels
    x0 = cc[1] - w / (2 * z); y0 = cc[2] - h / (2 * z);
    x0 = (x0 >= 0) ? int(x0 + 0.5) : -int(-x0 + 0.5); y0 = (y0 >= 0) ? int(y0 + 0.5) : -int(-y0 + 0.5);
    ex[1] = x0; ey[1] = y0; ex[2] = x0 + w / z; ey[2] = y0;
    ex[3] = x0; ey[3] = y0 + h / z; ex[4] = x0 + w / z; ey[4] = y0 + h / z;
    n = split(p, v, "\n");
    bad = 0;
    for (i = 1; i <= 4; i++) {
      split(v[i], q, " ");
      dx = q[1] - ex[i]; dy = q[2] - ey[i];
      if (dx < 0) dx = -dx; if (dy < 0) dy = -dy;
      if (dx > tol || dy > tol) { printf "FAIL: %s: corner %d at pixel %s, expected %g %g\n", name, i, v[i], ex[i], ey[i] > "/dev/stderr"; bad = 1 }
    }
    exit bad
  }' || failures=$((failures + 1))
  gdalinfo "$name.png" | grep -q "^Size is $w, $h\$" || fail "$name: PNG is not $w x $h"
}

# The marker's centre pixel (65, 45) of utm.tif, and the view centre.
marker=$(echo "65 45" | gdaltransform -t_srs EPSG:4326 -output_xy utm.tif)
check utm1 utm.tif 1 200 150 47.79 9.2 0.5 --utm-grid
check utm_half utm.tif 0.5 160 120 47.76 9.2 1.0 --graticule
check utm_wide utm.tif 2 321 97 47.812 9.087 0.25
check geo geo.tif 1 250 180 47.6 10.6 0.5 --graticule
check laea laea.tif 1 200 200 47.5 10.75 0.5

# The marker lies where its coordinates put it: render centred on it at zoom 2; the picture's centre
# pixel is red, a pixel 30 to the left is not.
mlon=${marker% *} mlat=${marker#* }
"$render" utm.tif --center "$mlat,$mlon" --zoom 2 --size 100x80 --out marker.png >/dev/null 2>&1 || fail "marker: exit status"
[ "$(gdallocationinfo -valonly marker.png 50 40 | tr '\n' ' ')" = "255 0 0 " ] || fail "marker: centre pixel is not red"
[ "$(gdallocationinfo -valonly marker.png 20 40 | tr '\n' ' ')" != "255 0 0 " ] || fail "marker: pixel beside it is red"

# Landmarks from a GeoJSON point layer: drawn as the default symbol (a blue cross on white) at its
# place, the picture's centre.
cat >towns.geojson <<EOF
{"type":"FeatureCollection","features":[
 {"type":"Feature","properties":{"name":"Here"},"geometry":{"type":"Point","coordinates":[9.2,47.79]}}]}
EOF
"$render" utm.tif --center 47.79,9.2 --zoom 1 --size 101x81 --landmarks towns.geojson --out lm.png >/dev/null 2>&1 ||
  fail "landmarks: exit status"
"$render" utm.tif --center 47.79,9.2 --zoom 1 --size 101x81 --out nolm.png >/dev/null 2>&1 || fail "no landmarks: exit status"
# blue PNG: the pure blue pixels in the 9 × 9 box around the centre (50, 40), each pixel's three
# band values on one line.
blue() {
  for y in $(seq 36 44); do for x in $(seq 46 54); do echo "$x $y"; done; done |
    gdallocationinfo -valonly "$1" | paste - - - | grep -c "^0	0	255$"
}
blue=$(blue lm.png) blue0=$(blue nolm.png)
[ "$blue" -ge 6 ] && [ "$blue0" -eq 0 ] || fail "landmarks: no cross at the landmark ($blue blue pixels, $blue0 without it)"

# A calibration file with its image (a BMP): the image named in the file is replaced by MAP. The
# calibration is geo.tif's georeferencing, so the corners and the picture equal geo.tif's.
gdal_translate -q -of BMP src.ppm src.bmp || fail "gdal_translate BMP"
cat >src.xml <<EOF
<?xml version="1.0"?>
<geomap sig="DARIRudav" vers="1.0" id="test" model="equirect" map="elsewhere.jpg" caption="test">
<corners>
[48.00000,10.00000] [47.00000,10.00000] [47.00000,11.50000] [48.00000,11.50000]
</corners>
<ellipsoid>gelWGS84</ellipsoid>
<calquads npoints="4">
[48.00000,10.00000,0,0] [48.00000,11.50000,300,0] [47.00000,10.00000,0,200] [47.00000,11.50000,300,200]
</calquads>
</geomap>
EOF
"$render" src.bmp --calibration src.xml --center 47.6,10.6 --zoom 1 --size 250x180 --out cal.png >cal.txt 2>/dev/null ||
  fail "calibration: exit status"
"$render" geo.tif --center 47.6,10.6 --zoom 1 --size 250x180 --out geo2.png >geo2.txt 2>/dev/null || fail "geo2: exit status"
[ -s cal.txt ] && cmp -s cal.txt geo2.txt || fail "calibration: corners $(cat cal.txt) differ from the raster's $(cat geo2.txt)"
for p in "120 90" "10 10" "240 170"; do
  [ "$(gdallocationinfo -valonly cal.png $p | tr '\n' ' ')" = "$(gdallocationinfo -valonly geo2.png $p | tr '\n' ' ')" ] ||
    fail "calibration: pixel $p differs from the raster's picture"
done

# A scan with a bare world file (no coordinate system beside it) renders with --assume-crs, placed
# as geo.tif (the same grid: 0.005° pixels from 10° E, 48° N); without it the raster is refused.
gdal_translate -q -of PNG src.ppm bare.png || fail "gdal_translate PNG"
rm -f bare.png.aux.xml
printf '0.005\n0\n0\n-0.005\n10.0025\n47.9975\n' >bare.pgw
"$render" bare.png --assume-crs EPSG:4326 --center 47.6,10.6 --zoom 1 --size 250x180 --out bare-view.png >bare.txt 2>/dev/null ||
  fail "bare world file: exit status"
[ -s bare.txt ] && cmp -s bare.txt geo2.txt || fail "bare world file: corners $(cat bare.txt) differ from the raster's $(cat geo2.txt)"
"$render" bare.png --center 47.6,10.6 --zoom 1 --size 250x180 --out bare-view.png >/dev/null 2>&1 &&
  fail "bare world file without --assume-crs: rendered"

# Errors: exit status 1 with a message naming the file; usage errors: 2.
expect_status() {
  local want=$1 what=$2
  shift 2
  local err
  err=$("$render" "$@" 2>&1 >/dev/null)
  local rc=$?
  [ $rc -eq "$want" ] || fail "$what: exit status $rc, expected $want"
  [ -n "$err" ] || fail "$what: no message"
  printf '%s' "$err" | grep -q "orvgeo-render: " || fail "$what: message \"$err\""
}
gdal_translate -q src.ppm plain.tif
printf 'not a raster\n' >text.tif
head -c 3000 utm.tif >cut.tif
expect_status 1 "missing file" missing.tif --center 47.8,9.2 --zoom 1 --size 10x10 --out e.png
expect_status 1 "no georeferencing" plain.tif --center 47.8,9.2 --zoom 1 --size 10x10 --out e.png
expect_status 1 "not a raster" text.tif --center 47.8,9.2 --zoom 1 --size 10x10 --out e.png
expect_status 1 "truncated" cut.tif --center 47.8,9.2 --zoom 1 --size 10x10 --out e.png
expect_status 1 "unwritable output" utm.tif --center 47.8,9.2 --zoom 1 --size 10x10 --out nodir/e.png
expect_status 1 "missing calibration" src.ppm --calibration none.xml --center 47.8,9.2 --zoom 1 --size 10x10 --out e.png
[ -e e.png ] && fail "a failed run left a picture"
expect_status 2 "no MAP" --center 47.8,9.2 --zoom 1 --size 10x10 --out e.png
expect_status 2 "no centre" utm.tif --zoom 1 --size 10x10 --out e.png
expect_status 2 "bad zoom" utm.tif --center 47.8,9.2 --zoom -1 --size 10x10 --out e.png
expect_status 2 "bad size" utm.tif --center 47.8,9.2 --zoom 1 --size 10 --out e.png
expect_status 2 "zero size" utm.tif --center 47.8,9.2 --zoom 1 --size 0x10 --out e.png
expect_status 2 "no output" utm.tif --center 47.8,9.2 --zoom 1 --size 10x10
expect_status 2 "unknown option" utm.tif --center 47.8,9.2 --zoom 1 --size 10x10 --out e.png --fast
expect_status 2 "assumed system with a calibration" src.bmp --calibration src.xml --assume-crs EPSG:4326 --center 47.6,10.6 --zoom 1 --size 10x10 --out e.png
expect_status 2 "both grids" utm.tif --center 47.8,9.2 --zoom 1 --size 10x10 --out e.png --graticule --utm-grid
expect_status 2 "centre off the Earth" utm.tif --center 95,9.2 --zoom 1 --size 10x10 --out e.png
"$render" --help | grep -q "^Usage: orvgeo-render MAP" || fail "--help"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "orvgeo-render: all checks passed"
