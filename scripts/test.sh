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

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_WERROR=ON -DORV_BUILD_BENCH=OFF
echo "== tests under the sanitizers"
ctest --test-dir build/asan --output-on-failure --parallel "$(nproc)"
