#!/usr/bin/env bash
# Installs what is missing, builds everything warning-free (-Werror), installs the package and runs
# every test (the examples' self-tests among them, built against the installed package); then
# builds again with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more. Every option a pass
# relies on is set explicitly, so a folder configured earlier by other means (scripts/run.sh, a
# developer) cannot leave tests out; a pass that finds no test fails.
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
# The examples are built against the installed package by the test examples.SelfTests (label
# "examples", cmake/run_examples.cmake), so the package is installed before the tests run.
echo "== install (the examples' self-tests build against it)"
rm -rf build/install build/example build/examples
cmake --install build/release --prefix build/install > /dev/null
echo "== tests"
ctest --test-dir build/release --output-on-failure --no-tests=error --parallel "$(nproc)"
ctest --test-dir build/release --output-on-failure --no-tests=error -L examples -N | grep -q "Total Tests: 1" ||
  { echo "the examples' self-tests are not registered with CTest" >&2; exit 1; }

# The README's sample of the map control is map_viewer's minimal.cpp (built by the examples' test),
# word for word.
for md in README.md examples/README.md; do
  grep -q '<!-- sample: examples/map_viewer/minimal.cpp -->' "$md" || continue
  if ! awk '/<!-- sample: examples\/map_viewer\/minimal.cpp -->/{f=1;next} f&&/^```cpp$/{p=1;next} p&&/^```$/{exit} p' \
      "$md" | diff - examples/map_viewer/minimal.cpp; then
    echo "the sample in $md differs from examples/map_viewer/minimal.cpp" >&2
    exit 1
  fi
done

echo "== build/asan (Debug, AddressSanitizer + UndefinedBehaviorSanitizer, -Werror)"
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_BUILD_BENCH=OFF "${all[@]}"
echo "== tests under the sanitizers"
ctest --test-dir build/asan --output-on-failure --no-tests=error --parallel "$(nproc)"

echo "== all passed in $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"
