#!/usr/bin/env bash
# Installs what is missing, builds everything warning-free (-Werror) and runs every test; builds
# an outside program against the installed package; then builds again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the tests once more. Every option a pass relies on is set
# explicitly, so a folder configured earlier by other means (scripts/run.sh, a developer) cannot
# leave tests out; a pass that finds no test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
start=$SECONDS

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The library, its tools, tests and benchmarks (the benchmarks are built, not run).
all=(-DORV_WITH_GUI=ON -DORV_BUILD_TESTS=ON -DORV_BUILD_TOOLS=ON -DORV_BUILD_FUZZ=OFF -DORV_WERROR=ON)

echo "== build/release (RelWithDebInfo, -Werror)"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=OFF -DORV_BUILD_BENCH=ON "${all[@]}"
echo "== tests"
ctest --test-dir build/release --output-on-failure --no-tests=error --parallel "$(nproc)"

echo "== install, then build an outside program against the installed package"
rm -rf build/install build/example
cmake --install build/release --prefix build/install > /dev/null
cmake -S examples/utm_convert -B build/example -G Ninja -DCMAKE_PREFIX_PATH="$root/build/install" > /dev/null
cmake --build build/example > /dev/null
build/example/utm_convert 48.2082 16.3738

echo "== build/asan (Debug, AddressSanitizer + UndefinedBehaviorSanitizer, -Werror)"
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_BUILD_BENCH=OFF "${all[@]}"
echo "== tests under the sanitizers"
ctest --test-dir build/asan --output-on-failure --no-tests=error --parallel "$(nproc)"

echo "== all passed in $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"
