#!/usr/bin/env bash
# Builds the libFuzzer programs with clang in build/fuzz and runs each for a while.
#
# Usage: fuzz/run.sh SECONDS [TARGET...]      (default: every target with a seed folder)
#
# Each target runs for SECONDS on ORV_FUZZ_JOBS parallel jobs (libFuzzer -jobs/-workers; default:
# the machine's cores), with its dictionary and a working corpus build/fuzz/work/<target>/corpus:
# the seeds of fuzz/corpus/<target> are copied in, and what the fuzzer adds stays there for the
# next run (ORV_FUZZ_FRESH=1 starts from the seeds alone), so the repository's corpus is never
# flooded. Crashes, leaks, timeouts and out-of-memory inputs are saved to fuzz/crashers/<target>/,
# where the CTest test fuzz_replay_<target> replays them on every test run. At the end a table
# gives per target the executions (libFuzzer's final stat::number_of_executed_units, summed over
# the jobs), the executions per second and the new crashers.
# ORV_FUZZ_FORK=1 runs libFuzzer's -fork mode instead, which goes on after a crash, a timeout or
# an out-of-memory input (each is saved, the run continues): the mode for long campaigns. Its
# executions are read from the last status line ("#<executions>: ... time: <seconds>s").
# Scratch files of the targets go to a folder of their own under /dev/shm, removed at the end.
# Every run adds a line per target to fuzz/campaign.tsv (date, commit, target, seconds, jobs,
# executions, new crashers), so that a campaign spread over several runs keeps its count; the
# table at the end gives each target's total over the file beside this run's figures.
# ORV_FUZZ_BUILD_JOBS sets the compile jobs (default: the machine's cores); extra libFuzzer flags
# go in ORV_FUZZ_FLAGS (for example "-max_total_time" is set here, "-runs=10000000" is not).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  targets=()
  for d in fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi
jobs=${ORV_FUZZ_JOBS:-$(nproc)}
build_jobs=${ORV_FUZZ_BUILD_JOBS:-$(nproc)}

# Dictionaries per target (several are joined); the longest input each target is given.
declare -A dicts=(
  [calibfile]="calibration" [landmarkfile]="landmarks" [symbolfile]="symbols"
  [qgispoints]="qgispoints" [ozimap]="ozimap" [geojson]="geojson" [orvgeo_line]="orvgeo"
  [geodb]="geodb" [jpeg_reader]="jpeg" [bmp_reader]="bmp" [mapimage]="jpeg bmp")
# (A few landmark lines, 200 calibration points, a database of some dozen items: every limit
# of the readers is reachable within them, and shorter inputs run faster.)
declare -A maxlen=(
  [calibfile]=8192 [landmarkfile]=4096 [symbolfile]=4096 [qgispoints]=4096 [ozimap]=8192
  [geojson]=8192 [orvgeo_line]=1024 [geodb]=16384 [jpeg_reader]=16384 [bmp_reader]=16384
  [mapimage]=16384)
for t in "${targets[@]}"; do
  if [[ ! -d fuzz/corpus/$t || -z ${dicts[$t]+x} ]]; then
    echo "fuzz/run.sh: unknown target \"$t\" (targets: $(cd fuzz/corpus && echo *))" >&2
    exit 2
  fi
done

echo "== configure and build build/fuzz (clang, AddressSanitizer + UndefinedBehaviorSanitizer, libFuzzer)"
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
mkdir -p build  # a fresh clone has no build folder yet
CC=clang CXX=clang++ cmake -S "$root" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORV_BUILD_FUZZ=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF -DORV_BUILD_TOOLS=ON -DORV_WITH_GUI=ON \
  -DORV_SANITIZE=OFF "${launcher[@]}" > build/fuzz-configure.log \
  || { cat build/fuzz-configure.log; exit 1; }
cmake --build build/fuzz --parallel "$build_jobs" --target "${targets[@]/#/fuzz_}"

scratch=/dev/shm/orvfuzz-run-$$
[[ -d /dev/shm ]] || scratch=${TMPDIR:-/tmp}/orvfuzz-run-$$
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
export ORV_FUZZ_TMP=$scratch
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Number of files in a folder.
count() { find "$1" -maxdepth 1 -type f | wc -l; }

report=()
for t in "${targets[@]}"; do
  work=$root/build/fuzz/work/$t
  [[ ${ORV_FUZZ_FRESH:-0} == 1 ]] && rm -rf "$work"
  mkdir -p "$work/corpus" "$work/logs" "fuzz/crashers/$t"
  rm -f "$work"/logs/fuzz-*.log
  cp -n fuzz/corpus/"$t"/* "$work/corpus/"
  dict=$work/$t.dict
  : > "$dict"
  for d in ${dicts[$t]}; do cat "fuzz/dict/$d.dict" >> "$dict"; done
  before=$(count "fuzz/crashers/$t")
  echo "== $t: $seconds s on $jobs job(s)"
  bin=$(find "$root/build/fuzz/fuzz" -type f -name "fuzz_$t" | head -1)
  if [[ ${ORV_FUZZ_FORK:-0} == 1 ]]; then
    parallel=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  else
    # -jobs writes each job's output to fuzz-<n>.log in the working folder.
    parallel=(-jobs="$jobs" -workers="$jobs")
  fi
  # shellcheck disable=SC2086  # ORV_FUZZ_FLAGS holds several flags
  (cd "$work/logs" && "$bin" "${parallel[@]}" -max_total_time="$seconds" \
    -print_final_stats=1 -dict="$dict" -max_len="${maxlen[$t]}" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$root/fuzz/crashers/$t/" ${ORV_FUZZ_FLAGS:-} "$work/corpus" > "$work/logs/run.log" 2>&1) \
    || true
  if [[ ${ORV_FUZZ_FORK:-0} == 1 ]]; then
    read -r execs rate < <(awk '/^#[0-9]+: cov:/ {n = substr($1, 2) + 0; for (i = 1; i < NF; i++)
      if ($i == "time:") t = $(i + 1) + 0} END {print n + 0, (t > 0 ? int(n / t) : 0)}' "$work/logs/run.log")
  else
    execs=$(cat "$work"/logs/fuzz-*.log 2> /dev/null | awk '/^stat::number_of_executed_units:/ {s += $2} END {print s + 0}')
    rate=$(cat "$work"/logs/fuzz-*.log 2> /dev/null | awk '/^stat::average_exec_per_sec:/ {s += $2} END {print s + 0}')
  fi
  after=$(count "fuzz/crashers/$t")
  corpus=$(count "$work/corpus")
  ledger=fuzz/campaign.tsv
  [[ -f $ledger ]] || printf 'date\tcommit\ttarget\tseconds\tjobs\texecutions\tcrashers\n' > "$ledger"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" \
    "$(git rev-parse --short HEAD 2> /dev/null || echo -)" "$t" "$seconds" "$jobs" "$execs" \
    "$((after - before))" >> "$ledger"
  total=$(awk -F'\t' -v t="$t" '$3 == t {s += $6} END {print s + 0}' "$ledger")
  report+=("$(printf '%-14s %12s %10s %8s %8s %14s' "$t" "$execs" "$rate" "$((after - before))" "$corpus" "$total")")
  if ((after > before)); then
    echo "   new crashers in fuzz/crashers/$t (logs: $work/logs):"
    grep -h -E "^==[0-9]+==ERROR|runtime error|deadly signal|SUMMARY" "$work"/logs/*.log | sort -u | head -10 | sed 's/^/   /'
  fi
done

echo
printf '%-14s %12s %10s %8s %8s %14s\n' target executions execs/s crashers corpus "all runs"
printf '%s\n' "${report[@]}"
# Other work on the machine slows every target: the load puts the rates above in proportion.
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
