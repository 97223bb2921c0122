#!/usr/bin/env bash
# Installs what is missing, builds OrvGeo and runs the main program on a short sample:
# the orvgeo converter turns a few positions into UTM, back, into geocentric and across datums.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF
orvgeo=build/release/tools/orvgeo/orvgeo
echo "\$ orvgeo --to utm  (positions on standard input)"
printf '%s\n' "48.2082 16.3738" "-33.8688 151.2093" "78.2232 15.6267" "-89.5 45" | "$orvgeo" --to utm
echo "\$ orvgeo --to geo 33U 601000 5340000"
"$orvgeo" --to geo 33U 601000 5340000
echo "\$ orvgeo --to geocentric 47 13 500"
"$orvgeo" --to geocentric 47 13 500
