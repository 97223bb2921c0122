#!/usr/bin/env bash
# Installs what is missing, builds the main program and runs it on a short sample: the orvgeo
# converter turns a few positions into UTM, back, into geocentric and across datums.
# Builds in build/release (the folder scripts/test.sh also uses), only the program's own target;
# the options it needs are set explicitly, the others keep what the folder was configured with.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_TOOLS=ON
cmake --build build/release --target orvgeo --parallel "$(nproc)"
orvgeo=build/release/tools/orvgeo/orvgeo
echo "\$ orvgeo --to utm  (positions on standard input)"
printf '%s\n' "48.2082 16.3738" "-33.8688 151.2093" "78.2232 15.6267" "-89.5 45" | "$orvgeo" --to utm
echo "\$ orvgeo --to geo 33U 601000 5340000"
"$orvgeo" --to geo 33U 601000 5340000
echo "\$ orvgeo --to geocentric 47 13 500"
"$orvgeo" --to geocentric 47 13 500
