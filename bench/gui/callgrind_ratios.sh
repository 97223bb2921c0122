#!/bin/sh
# Instruction counts of bench_gui's cases under callgrind, and the same ratios the benchmark prints:
# peer / layer, above 1 means the layer does less work.
#
# Wall times on a busy machine are noisy (Qt also spreads large image operations over threads);
# instructions executed are much less so. Every case runs twice, with 1 and with 5 iterations, and
# the difference over 4 is the work of one iteration alone: no set-up, no one-time initialisation.
# The stretches count the instructions of all threads (Qt scales large images on several); the
# single-threaded cases (copy, lines) count only inside the benchmark's case function, which keeps
# out the few ten thousand instructions that vary from run to run elsewhere (timers, start-up).
#
# Usage: bench/gui/callgrind_ratios.sh [path/to/bench_gui]
set -euf  # -f: the callgrind function pattern below is not a file name pattern
BENCH=${1:-build/bench/gui/bench_gui}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export QT_QPA_PLATFORM=offscreen

# Instructions of one iteration of the case named $1 (the benchmark's name with its arguments);
# a second argument "main" counts only inside the case function.
ir() {
  toggle=""
  if [ "${2:-}" = main ]; then toggle="--toggle-collect=*BM_*"; fi
  for it in 1 5; do
    ORV_BENCH_ITERATIONS=$it valgrind --tool=callgrind $toggle --callgrind-out-file="$TMP/cg.$it" \
      "$BENCH" "--benchmark_filter=^$1(/|\$)" --benchmark_repetitions=1 >"$TMP/log" 2>&1
    grep -q "iterations:$it" "$TMP/log" || { echo "case $1 did not run" >&2; exit 1; }
    awk '/^summary:/ {print $2}' "$TMP/cg.$it" >"$TMP/ir.$it"
  done
  echo "$(cat "$TMP/ir.1") $(cat "$TMP/ir.5")" | awk '{printf "%.0f", ($2 - $1) / 4}'
}

echo "Instructions per iteration and ratios (peer / layer; above 1 means the layer is faster):"
echo "Image operations (raw Qt / layer; goal >= 0.91):"
for mag in 7 15; do
  for mode in 0 1; do
    a=$(ir "BM_Layer_Stretch/$mag/$mode")
    b=$(ir "BM_Qt_Stretch/$mag/$mode")
    name=$([ "$mode" = 1 ] && echo halftone || echo colour-on-colour)
    echo "$a $b" | awk -v m="$mag" -v n="$name" \
      '{printf "  stretch x%.1f %-16s %.3f  (layer %d, Qt %d instructions)\n", m / 10, n, $2 / $1, $1, $2}'
  done
done
a=$(ir BM_Layer_Copy main)
b=$(ir BM_Qt_Copy main)
c=$(ir BM_Memcpy_Dest main)
echo "$a $b $c" | awk '{printf "  copy 1:1                      %.3f  (layer %d, Qt %d, memcpy floor %d instructions)\n",
  $2 / $1, $1, $2, $3}'
echo "Lines (QPainter / layer; goal >= 5):"
for where in 0 1; do
  for mode in 0 1; do
    a=$(ir "BM_Qt_Lines/$mode/$where" main)
    b=$(ir "BM_Layer_Lines/$mode/$where" main)
    m=$([ "$mode" = 1 ] && echo inverting || echo copy)
    w=$([ "$where" = 1 ] && echo "spread over 1920x1080" || echo "in a 256x256 tile")
    echo "$a $b" | awk -v m="$m" -v w="$w" \
      '{printf "  100000 lines, %-9s %-22s %.2f  (QPainter %.0f, layer %.0f instructions per line)\n",
        m, w, $1 / $2, $1 / 100000, $2 / 100000}'
  done
done
