#!/usr/bin/env bash
# Runs orvgeo-docpictures offscreen into temporary folders, with marble-qt-data's maps when they are
# installed and with generated maps, and checks what it leaves: every picture a PNG file of a
# plausible size, map.png within the 250 KB the README's picture may take; then its usage errors.
# (The tool checks the pixels itself: lines, symbols and outlines where the maps' geometry puts them.)
# With marble-qt-data, the pictures must equal those the guides show from docs/images, so that the
# pages never show a stale picture (after a change to what the controls draw, render them anew:
# orvgeo-docpictures docs/images).
# Usage: test_docpictures.sh ORVGEO-DOCPICTURES [DOCS-IMAGES-FOLDER]
set -u
tool=$1
committed=${2:-}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
pictures=(map.png utm-grid.png symbols.png atlas.png georef.png)

# Width and height from a PNG file's IHDR chunk, or nothing when the file is not a PNG.
png_size() {
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || return 1
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%d %d\n", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

check_folder() {  # FOLDER LABEL
  for p in "${pictures[@]}"; do
    f="$1/$p"
    if [ ! -f "$f" ]; then
      fail "$2: $p was not written"
      continue
    fi
    read -r w h < <(png_size "$f") || { fail "$2: $p is not a PNG file"; continue; }
    bytes=$(stat -c %s "$f")
    [ "${w:-0}" -ge 400 ] && [ "${h:-0}" -ge 300 ] || fail "$2: $p is ${w}x$h pixels"
    [ "$bytes" -ge 4000 ] || fail "$2: $p has only $bytes bytes"
  done
  [ "$(stat -c %s "$1/map.png" 2>/dev/null || echo 0)" -le 256000 ] || fail "$2: map.png exceeds 250 KB"
}

if [ -f /usr/share/marble/data/maps/earth/bluemarble/bluemarble.jpg ]; then
  out=$("$tool" "$tmp/marble" 2>&1) || fail "with marble-qt-data: $out"
  printf '%s\n' "$out"
  printf '%s\n' "$out" | grep -q '^all pictures checked$' || fail "with marble-qt-data: the tool used generated maps"
  check_folder "$tmp/marble" "with marble-qt-data"
  if [ -n "$committed" ]; then
    for p in "${pictures[@]}"; do
      cmp -s "$tmp/marble/$p" "$committed/$p" ||
        fail "docs/images/$p differs from the picture rendered now (render anew: orvgeo-docpictures docs/images)"
    done
  fi
else
  echo "marble-qt-data is not installed: only generated maps are tried"
fi
out=$("$tool" --no-marble "$tmp/generated/nested" 2>&1) || fail "generated maps: $out"
printf '%s\n' "$out"
check_folder "$tmp/generated/nested" "generated maps"

# Usage errors and a folder that cannot be made.
"$tool" > /dev/null 2>&1; [ $? -eq 2 ] || fail "no output folder does not exit with 2"
"$tool" --bogus "$tmp/x" > /dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown option does not exit with 2"
"$tool" --help | grep -q '^Usage: orvgeo-docpictures' || fail "--help"
touch "$tmp/file"
"$tool" "$tmp/file/sub" > /dev/null 2>&1; [ $? -eq 1 ] || fail "an output folder under a file does not exit with 1"

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "orvgeo-docpictures: all checks passed"
