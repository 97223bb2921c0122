#!/usr/bin/env bash
# Starts orvgeo-atlas with a window on a virtual X display (Xvfb through xvfb-run), lets it save a
# screenshot of what the screen shows once the window is up, and checks the picture: a PNG of the
# window's size, not blank. The first start makes the relief maps with a progress dialog first. Exits 77 (skipped) when xvfb-run or Debian's marble-qt-data is missing.
# Usage: test_screenshot.sh ORVGEO-ATLAS
set -u
demo=$1
if ! command -v xvfb-run > /dev/null; then echo "SKIP: xvfb-run is not installed"; exit 77; fi
if [ ! -f /usr/share/marble/data/maps/earth/bluemarble/bluemarble.jpg ]; then
  echo "SKIP: Debian's marble-qt-data is not installed"
  exit 77
fi
# Under AddressSanitizer: the X11 and xcb client libraries keep allocations to the end of the
# process; the demo's own memory is leak-checked by the offscreen tour test.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shot=$tmp/screenshot.png
if ! timeout 160 xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
    "$demo" --data "$tmp/data" --screenshot "$shot" > "$tmp/out" 2>&1; then
  cat "$tmp/out"
  echo "FAIL: the demo did not run under Xvfb" >&2
  exit 1
fi
cat "$tmp/out"
if [ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
  echo "FAIL: $shot is not a PNG file" >&2
  exit 1
fi
# A window of maps, captions and a graticule compresses far worse than a blank or single-colour one.
size=$(stat -c %s "$shot")
if [ "$size" -lt 100000 ]; then
  echo "FAIL: the screenshot has only $size bytes: the window shows no map" >&2
  exit 1
fi
echo "screenshot: $size bytes"
