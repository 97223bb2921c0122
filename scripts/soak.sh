#!/usr/bin/env bash
# The full soak of the map control: 1,500,000 random actions, over a million of them mouse, wheel
# and key events sent to the control's widget (the run prints how many), the rest property
# changes, resizes, landmark and calibration edits, live georeferencing, modal box queries and
# paints, on a release build, with the heap measured at every tenth. CTest runs the same program
# with 50,000 actions (20,000 under the sanitizers).
#
# Usage: scripts/soak.sh [BUILD_DIR] (default build/release; built here when needed)
#   ORV_SOAK_SEED=n     repeats a run (the seed is printed at the start)
#   ORV_SOAK_EVENTS=n   another number of actions
#   ORV_SOAK_WATCHDOG=s seconds without progress before a hung run is aborted (default 60)
# Prints the seed, the actions, the time, and the heap in use after the warm-up and at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/release}
case $build in /*) ;; *) build=$root/$build ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_WITH_GUI=ON -DORV_BUILD_TESTS=ON
fi
cmake --build "$build" --target tests_soak -j 2

export QT_QPA_PLATFORM=offscreen
export ORV_SOAK_EVENTS=${ORV_SOAK_EVENTS:-1500000}
start=$SECONDS
"$build/tests/soak/tests_soak"
echo "soak.sh: passed in $((SECONDS - start)) s"
