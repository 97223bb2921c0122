#!/usr/bin/env bash
# Installs what is missing, builds the main program and runs it: orvgeo-atlas, an atlas of real
# maps (the Blue Marble world image and SRTM relief tiles from Debian's marble-qt-data) with the
# capitals of every country, a graticule, zoom across maps and the position under the mouse.
# With a display it opens a window; without one (no DISPLAY/WAYLAND_DISPLAY, or
# QT_QPA_PLATFORM=offscreen) it renders a fixed tour to PNG files and prints where they are.
# Builds in build/release (the folder scripts/test.sh also uses), only the program's own target;
# the options it needs are set explicitly, the others keep what the folder was configured with.
# Arguments are passed to the program (try --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_WITH_GUI=ON -DORV_BUILD_TOOLS=ON
cmake --build build/release --target orvgeo-atlas --parallel "$(nproc)"
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  set -- --out "$root/build/atlas-tour"  # no display: the tour's pictures go to the build folder
fi
exec build/release/tools/demo/orvgeo-atlas "$@"
