#!/usr/bin/env bash
# Makes a large tiled GeoTIFF of the whole world from the Blue Marble picture, with a red marker.
#
# Usage: make-bigmap.sh OUT.tif WIDTH HEIGHT [jpeg|deflate]
#
# The picture (Debian marble-qt-data: 2700 × 1350, equirectangular, -180..180, 90..-90) is enlarged
# bilinearly to WIDTH × HEIGHT pixels, georeferenced in EPSG:4326 over the whole world, written in
# 256 × 256 tiles (JPEG quality 90 in YCbCr, or DEFLATE with the horizontal predictor) with
# internal overviews (averaged, factors 2, 4, 8 ... until the smaller side is at most 256 pixels).
# A pure red square of MARK × MARK level-0 pixels, MARK = max(8, WIDTH / 1400), covers the pixels
# X0..X0+MARK-1, Y0..Y0+MARK-1 with X0 = WIDTH * 190 / 360 and Y0 = HEIGHT * 43.5 / 180 (integer
# division, rounded down: about 10° E, 46.5° N, in the Alps); tests find it there.
#
# The file is made once: when OUT.tif exists it is taken as finished (it appears only complete:
# it is written under a temporary name beside it and renamed at the end), and nothing is done.
# Prints the file name, and when it was made, the time taken and the size.
# Needs gdal-bin (gdal_translate, gdal_create, gdaladdo) and marble-qt-data.
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "Usage: make-bigmap.sh OUT.tif WIDTH HEIGHT [jpeg|deflate]" >&2
  exit 2
fi
out=$1 width=$2 height=$3 compression=${4:-jpeg}
src=${ORV_BLUEMARBLE:-/usr/share/marble/data/maps/earth/bluemarble/bluemarble.jpg}
if [ -s "$out" ]; then
  echo "$out"
  exit 0
fi
for tool in gdal_translate gdal_create gdaladdo; do
  command -v "$tool" >/dev/null || { echo "make-bigmap.sh: $tool missing; install gdal-bin" >&2; exit 1; }
done
[ -r "$src" ] || { echo "make-bigmap.sh: $src missing; install marble-qt-data" >&2; exit 1; }
case $compression in
  jpeg) co=(-co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR -co JPEG_QUALITY=90)
        ovr=(--config COMPRESS_OVERVIEW JPEG --config PHOTOMETRIC_OVERVIEW YCBCR --config JPEG_QUALITY_OVERVIEW 90) ;;
  deflate) co=(-co COMPRESS=DEFLATE -co PREDICTOR=2 -co ZLEVEL=6)
           ovr=(--config COMPRESS_OVERVIEW DEFLATE --config PREDICTOR_OVERVIEW 2) ;;
  *) echo "make-bigmap.sh: compression must be jpeg or deflate" >&2; exit 2 ;;
esac
mark=$((width / 1400)); [ "$mark" -ge 8 ] || mark=8
x0=$((width * 190 / 360)) y0=$((height * 435 / 1800))

dir=$(dirname -- "$out")
mkdir -p "$dir"
work=$(mktemp -d "$dir/.make-bigmap.XXXXXX")
trap 'rm -rf "$work"' EXIT
start=$(date +%s.%N)
# The source decoded once into a plain TIFF (a JPEG is read again from its start for every window).
gdal_translate -q -of GTiff "$src" "$work/src.tif"
gdal_create -q -of GTiff -outsize "$mark" "$mark" -bands 3 -burn 255 -burn 0 -burn 0 "$work/mark.tif"
{
  echo "<VRTDataset rasterXSize=\"$width\" rasterYSize=\"$height\">"
  echo "  <SRS>EPSG:4326</SRS>"
  echo "  <GeoTransform>-180, $(awk -v w="$width" 'BEGIN{printf "%.17g", 360 / w}'), 0, 90, 0, $(awk -v h="$height" 'BEGIN{printf "%.17g", -180 / h}')</GeoTransform>"
  for b in 1 2 3; do
    ci=$( [ $b = 1 ] && echo Red || { [ $b = 2 ] && echo Green || echo Blue; } )
    echo "  <VRTRasterBand dataType=\"Byte\" band=\"$b\"><ColorInterp>$ci</ColorInterp>"
    echo "    <SimpleSource resampling=\"bilinear\"><SourceFilename relativeToVRT=\"1\">src.tif</SourceFilename><SourceBand>$b</SourceBand>"
    echo "      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"2700\" ySize=\"1350\"/><DstRect xOff=\"0\" yOff=\"0\" xSize=\"$width\" ySize=\"$height\"/></SimpleSource>"
    echo "    <SimpleSource><SourceFilename relativeToVRT=\"1\">mark.tif</SourceFilename><SourceBand>$b</SourceBand>"
    echo "      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"$mark\" ySize=\"$mark\"/><DstRect xOff=\"$x0\" yOff=\"$y0\" xSize=\"$mark\" ySize=\"$mark\"/></SimpleSource>"
    echo "  </VRTRasterBand>"
  done
  echo "</VRTDataset>"
} >"$work/big.vrt"
tmp="$work/big.tif"
gdal_translate -q --config GDAL_CACHEMAX 512 -co TILED=YES -co BLOCKXSIZE=256 -co BLOCKYSIZE=256 -co BIGTIFF=IF_SAFER \
  -co NUM_THREADS=ALL_CPUS "${co[@]}" "$work/big.vrt" "$tmp"
levels=() f=1
while [ ${#levels[@]} -eq 0 ] || { [ $((width / f)) -gt 256 ] && [ $((height / f)) -gt 256 ]; }; do
  f=$((f * 2))
  levels+=("$f")
done
gdaladdo -q -r average --config GDAL_CACHEMAX 512 --config GDAL_NUM_THREADS ALL_CPUS "${ovr[@]}" "$tmp" "${levels[@]}"
mv -f "$tmp" "$out"
end=$(date +%s.%N)
echo "$out"
awk -v s="$start" -v e="$end" -v b="$(stat -c %s "$out")" -v w="$width" -v h="$height" \
  'BEGIN { printf "made %d x %d in %.1f s, %.1f MB\n", w, h, e - s, b / 1e6 }' >&2
