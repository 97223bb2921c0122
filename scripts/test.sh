#!/usr/bin/env bash
# Installs what is missing, builds OrvGeo warning-free (-Werror) and runs every test; then builds
# again with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== build (RelWithDebInfo, -Werror)"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_WERROR=ON
echo "== tests"
ctest --test-dir build/release --output-on-failure --parallel "$(nproc)"

echo "== install, then build an outside program against the installed package"
rm -rf build/install build/example
cmake --install build/release --prefix build/install > /dev/null
cmake -S examples/utm_convert -B build/example -G Ninja -DCMAKE_PREFIX_PATH="$root/build/install" > /dev/null
cmake --build build/example > /dev/null
build/example/utm_convert 48.2082 16.3738

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_WERROR=ON -DORV_BUILD_BENCH=OFF
echo "== tests under the sanitizers"
ctest --test-dir build/asan --output-on-failure --parallel "$(nproc)"
