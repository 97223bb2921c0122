#!/usr/bin/env bash
# Installs what is missing, builds everything warning-free (-Werror) and runs every test; builds
# the examples against the installed package and runs their self-tests; then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once more. Every option a pass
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
echo "== tests"
ctest --test-dir build/release --output-on-failure --no-tests=error --parallel "$(nproc)"

echo "== install, then build the examples against the installed package and run their self-tests"
rm -rf build/install build/example build/examples
cmake --install build/release --prefix build/install > /dev/null
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
for ex in utm_convert map_viewer georeferencer db_browser; do
  cmake -S "examples/$ex" -B "build/examples/$ex" -G Ninja -DCMAKE_PREFIX_PATH="$root/build/install" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" "${launcher[@]}" > /dev/null
  cmake --build "build/examples/$ex" > /dev/null
done
build/examples/utm_convert/utm_convert 48.2082 16.3738
for ex in map_viewer georeferencer db_browser; do
  # Each self-test runs offscreen on generated data and writes its window to a PNG file.
  if ! "build/examples/$ex/$ex" --selftest "build/examples/$ex.png" > "build/examples/$ex.log" 2>&1; then
    cat "build/examples/$ex.log"
    echo "the self-test of $ex failed" >&2
    exit 1
  fi
  grep "self-test:" "build/examples/$ex.log"
done
# The README's sample of the map control is map_viewer's minimal.cpp (built above), word for word.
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
