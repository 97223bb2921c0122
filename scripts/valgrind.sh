#!/usr/bin/env bash
# Runs every test program of a build without sanitizers under valgrind's memcheck: invalid reads
# and writes, uses of uninitialised values, bad frees and leaks (definite and possible) fail the
# run. Only documented system-library reports are suppressed (scripts/valgrind.supp).
#
# Usage: scripts/valgrind.sh [BUILD_DIR] [TEST_PROGRAM...]
#   BUILD_DIR     a Debug or RelWithDebInfo build without sanitizers (default build/release)
#   TEST_PROGRAM  names of test programs to run (default: every tests_* program of the build)
# The benchmark programs are not run. Slow (6 minutes for the whole suite on 2 cores, more on a
# busy machine): not part of CI (scripts/test.sh). The soak test runs 2,000 actions unless
# ORV_SOAK_EVENTS says otherwise.
# Logs: BUILD_DIR/valgrind/<program>.log. Exit status 0 only when every program passed cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/release}
shift || true
case $build in /*) ;; *) build=$root/$build ;; esac

if ! command -v valgrind > /dev/null; then
  echo "valgrind.sh: valgrind is not installed" >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "valgrind.sh: $build is not a configured build folder" >&2
  exit 2
fi
if grep -q '^ORV_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "valgrind.sh: $build is built with the sanitizers, which valgrind cannot run" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  programs=("$@")
else
  mapfile -t programs < <(find "$build/tests" -maxdepth 2 -type f -executable -name 'tests_*' -printf '%f\n' | sort)
fi
if [ ${#programs[@]} -eq 0 ]; then
  echo "valgrind.sh: no test programs in $build/tests (build them first)" >&2
  exit 2
fi

export QT_QPA_PLATFORM=offscreen
export ORV_SOAK_EVENTS=${ORV_SOAK_EVENTS:-2000}
export ORV_SOAK_WATCHDOG=${ORV_SOAK_WATCHDOG:-900}
logs=$build/valgrind
mkdir -p "$logs"

vg=(valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,possible
    --errors-for-leak-kinds=definite,possible --error-exitcode=1 --track-origins=yes
    --child-silent-after-fork=yes --num-callers=30 --suppressions="$root/scripts/valgrind.supp")

# The geodb kill test gives its forked children 1 to 25 ms before killing them and expects them to
# have stored items by then; under valgrind a child runs some 50 times slower, so it gets 60 times
# as long. Tests left out under valgrind would go here, with the reason (a program's gtest filter).
export ORV_CRASHTEST_SLOWDOWN=${ORV_CRASHTEST_SLOWDOWN:-60}
declare -A filter=()

failed=()
start=$SECONDS
for p in "${programs[@]}"; do
  exe=$(find "$build/tests" -maxdepth 2 -type f -executable -name "$p" | head -n 1)
  if [ -z "$exe" ]; then
    echo "valgrind.sh: no test program $p" >&2
    failed+=("$p")
    continue
  fi
  log=$logs/$p.log
  t0=$SECONDS
  # Each program runs from its own folder, as CTest runs it (some tests write next to it).
  args=()
  if [ -n "${filter[$p]:-}" ]; then args=(--gtest_filter="${filter[$p]}"); fi
  if (cd "$(dirname "$exe")" && "${vg[@]}" --log-file="$log" "$exe" "${args[@]}" > "$logs/$p.out" 2>&1); then
    status=passed
  else
    status=FAILED
    failed+=("$p")
  fi
  errors=$( (grep -h 'ERROR SUMMARY' "$log" || echo 'no ERROR SUMMARY: valgrind did not finish') | tail -n 1 |
    sed 's/^==[0-9]*== //')
  lost=$( (grep -h 'definitely lost:' "$log" || true) | tail -n 1 | sed 's/^==[0-9]*== *//')
  printf '%-22s %-6s %4d s  %s  %s\n' "$p" "$status" $((SECONDS - t0)) "$errors" "${lost:-no leaks}"
done
echo "valgrind.sh: ${#programs[@]} programs in $(((SECONDS - start) / 60)) min; logs in $logs"
if [ ${#failed[@]} -gt 0 ]; then
  echo "valgrind.sh: FAILED: ${failed[*]} (see their .log for valgrind's reports, .out for the tests)"
  exit 1
fi
echo "valgrind.sh: no errors, no leaks"
