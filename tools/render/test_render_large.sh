#!/usr/bin/env bash
# Checks orvgeo-render on a gigapixel raster drawn from tiles: the Blue Marble enlarged to
# 44800 × 22400 pixels (scripts/make-bigmap.sh, made once and kept), rendered over the Alps at
# full size, at a quarter, and as a world view. The printed corners, placed back on the raster by
# gdaltransform, lie within a pixel of where the view puts them; the red marker the raster carries
# is where its coordinates say; and the pixels of the full-size view are the raster's own (read by
# gdallocationinfo), so the picture is the complete one, not the preview drawn before the tiles. A
# raster with damaged tiles is an error, without a picture.
# With MAP-VIEWER, the map viewer example's self-test opens the raster too (its tiles must arrive
# with the raster's own pixels).
# Usage: test_render_large.sh ORVGEO-RENDER MAKE-BIGMAP.sh BIGMAP.tif WORKDIR [MAP-VIEWER]
set -u
render=$1 make=$2 big=$3 work=$4 viewer=${5:-}
for tool in gdal_translate gdal_create gdaladdo gdaltransform gdalinfo gdallocationinfo; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool missing; install gdal-bin" >&2; exit 1; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

W=44800 H=22400
start=$(date +%s)
bash "$make" "$big" $W $H jpeg >/dev/null || { echo "FAIL: cannot make $big" >&2; exit 1; }
echo "raster ready in $(($(date +%s) - start)) s"
gdalinfo "$big" | grep -q "^Size is $W, $H\$" || fail "$big is not $W x $H"
# The marker: MARK × MARK level-0 pixels from (X0, Y0), as make-bigmap.sh places it; the views
# below are centred on the corner between its four middle pixels, so that the view's top-left
# corner is a whole pixel that no rounding can move.
mark=$((W / 1400)) x0=$((W * 190 / 360)) y0=$((H * 435 / 1800))
mx=$((x0 + mark / 2)) my=$((y0 + mark / 2))
read -r mlon mlat < <(echo "$mx $my" | gdaltransform -t_srs EPSG:4326 -output_xy "$big")

# view NAME ZOOM W H LAT LON: renders the view; sets tlx, tly (the view's top-left in level-0
# pixels, rounded as the program rounds it) and checks the four printed corners against them.
view() {
  local name=$1 zoom=$2 w=$3 h=$4 lat=$5 lon=$6 out
  local t0
  t0=$(date +%s.%N)
  out=$("$render" "$big" --center "$lat,$lon" --zoom "$zoom" --size "${w}x$h" --out "$name.png" 2>"$name.err")
  [ $? -eq 0 ] || { fail "$name: exit status: $(cat "$name.err")"; return 1; }
  awk -v s="$t0" -v e="$(date +%s.%N)" -v n="$name" 'BEGIN { printf "%s rendered in %.2f s\n", n, e - s }'
  [ "$(printf '%s\n' "$out" | awk '{print $1}' | tr '\n' ' ')" = "upper-left upper-right lower-left lower-right " ] ||
    { fail "$name: corner lines: $out"; return 1; }
  local centre placed
  centre=$(echo "$lon $lat" | gdaltransform -i -t_srs EPSG:4326 -output_xy "$big")
  placed=$(printf '%s\n' "$out" | awk '{print $3, $2}' | gdaltransform -i -t_srs EPSG:4326 -output_xy "$big")
  read -r tlx tly < <(awk -v c="$centre" -v z="$zoom" -v w="$w" -v h="$h" 'BEGIN {
    split(c, cc, " "); x = cc[1] - w / (2 * z); y = cc[2] - h / (2 * z);
    printf "%d %d\n", (x >= 0) ? int(x + 0.5) : -int(-x + 0.5), (y >= 0) ? int(y + 0.5) : -int(-y + 0.5) }')
  awk -v p="$placed" -v x0="$tlx" -v y0="$tly" -v z="$zoom" -v w="$w" -v h="$h" -v name="$name" 'BEGIN {
    ex[1] = x0; ey[1] = y0; ex[2] = x0 + w / z; ey[2] = y0;
    ex[3] = x0; ey[3] = y0 + h / z; ex[4] = x0 + w / z; ey[4] = y0 + h / z;
    split(p, v, "\n"); bad = 0;
    for (i = 1; i <= 4; i++) {
      split(v[i], q, " "); dx = q[1] - ex[i]; dy = q[2] - ey[i];
      if (dx < 0) dx = -dx; if (dy < 0) dy = -dy;
      if (dx > 1 || dy > 1) { printf "FAIL: %s: corner %d at pixel %s, expected %g %g\n", name, i, v[i], ex[i], ey[i] > "/dev/stderr"; bad = 1 }
    }
    exit bad }' || failures=$((failures + 1))
  gdalinfo "$name.png" | grep -q "^Size is $w, $h\$" || fail "$name: PNG is not $w x $h"
}

# red FILE X Y: whether the pixel is the marker's red (JPEG leaves it nearly pure).
red() {
  gdallocationinfo -valonly "$1" "$2" "$3" | paste -s -d' ' | awk '{ exit !($1 >= 200 && $2 <= 60 && $3 <= 60) }'
}

# Over the Alps at full size, centred on the marker: red at the centre, not 40 pixels away; the
# raster's own pixels on a grid over the picture.
if view alps 1 1200 800 "$mlat" "$mlon"; then
  red alps.png 600 400 || fail "alps: the centre pixel is not the marker's red"
  red alps.png 560 400 && fail "alps: the pixel 40 to the left of the marker is red"
  red alps.png 600 440 && fail "alps: the pixel 40 below the marker is red"
  for y in $(seq 13 97 799); do for x in $(seq 7 113 1199); do echo "$x $y"; done; done >grid.txt
  gdallocationinfo -valonly alps.png <grid.txt | paste - - - >ours.txt
  awk -v x0="$tlx" -v y0="$tly" '{ print $1 + x0, $2 + y0 }' grid.txt | gdallocationinfo -valonly "$big" | paste - - - >gdal.txt
  bad=$(paste ours.txt gdal.txt | awk '{ for (i = 1; i <= 3; i++) { d = $i - $(i + 3); if (d > 2 || d < -2) { n++; break } } } END { print n + 0 }')
  total=$(wc -l <grid.txt)
  [ "$(wc -l <ours.txt)" -eq "$total" ] && [ "$(wc -l <gdal.txt)" -eq "$total" ] || fail "alps: pixels not read"
  [ "$bad" -eq 0 ] || fail "alps: $bad of $total pixels differ from the raster's by more than 2"
fi
# At a quarter (a coarser level): the marker, 8 pixels wide there, still at the centre.
if view quarter 0.25 640 480 "$mlat" "$mlon"; then
  red quarter.png 320 240 || fail "quarter: the centre pixel is not the marker's red"
  red quarter.png 300 240 && fail "quarter: the pixel 20 to the left of the marker is red"
fi
# Nearly the whole world (zoom 0.04; the corners stay inside the raster, off the 180th meridian,
# where a longitude of 180 would be placed back on the left edge).
view world 0.04 1780 880 0 0

# A damaged tile: a tiled raster (deflate, with overviews) above the control's image limit whose
# full-resolution tiles are partly overwritten. Rendered whole at full size it is an error naming
# the file, and no picture is written; the same raster undamaged renders.
gdal_translate -q -outsize 2800 1400 -a_srs EPSG:4326 -a_ullr -180 90 180 -90 -co TILED=YES -co COMPRESS=DEFLATE \
  "$big" small.tif || fail "gdal_translate small.tif"
gdaladdo -q -r average small.tif 2 4 8 || fail "gdaladdo small.tif"
cp small.tif damaged.tif
size=$(stat -c %s damaged.tif)
head -c 65536 /dev/zero | tr '\0' '\377' | dd of=damaged.tif bs=1 seek=$((size / 4)) conv=notrunc status=none
"$render" small.tif --center 0,0 --zoom 1 --size 2800x1400 --out small.png >/dev/null 2>small.err ||
  fail "undamaged raster: exit status: $(cat small.err)"
"$render" damaged.tif --center 0,0 --zoom 1 --size 2800x1400 --out damaged.png >/dev/null 2>damaged.err
rc=$?
[ $rc -eq 1 ] || fail "damaged raster: exit status $rc, expected 1"
grep -q "^orvgeo-render: .*damaged.tif" damaged.err || fail "damaged raster: message \"$(cat damaged.err)\""
[ -e damaged.png ] && fail "damaged raster: a picture was written"

if [ -n "$viewer" ]; then
  t0=$(date +%s)
  "$viewer" --selftest viewer.png "$big" >viewer.out 2>viewer.err || fail "map viewer: self-test: $(cat viewer.err)"
  grep -q "^map_viewer self-test: \([0-9]*\) of \1 checks passed" viewer.out || fail "map viewer: $(cat viewer.out)"
  echo "map viewer self-test in $(($(date +%s) - t0)) s"
fi

echo "total $(($(date +%s) - start)) s"
if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "orvgeo-render on a gigapixel raster: all checks passed"
