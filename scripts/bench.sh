#!/usr/bin/env bash
# Runs the benchmark programs of a build one after another and prints, for
# each, its measurements beside their baselines (medians, ratios). The full
# output of each program goes to <build-dir>/bench-results/<name>.txt.
#
#   scripts/bench.sh <build-dir> [name ...] [-- benchmark flags]
#
# The build needs -DQM_BUILD_BENCH=ON; names are the programs without their
# "bench_" (destination_editor, destinations_load, ...); none: all of them.
# With QM_BENCH_CALLGRIND=1 each benchmark of the named programs also runs
# once under callgrind and its instruction count per iteration is printed
# (slow; a measure that a busy machine does not disturb).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:?usage: scripts/bench.sh <build-dir> [name ...] [-- benchmark flags]}"
shift
names=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  names+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift
flags=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in bench/*.cpp; do
    names+=("$(basename "$f" .cpp)")
  done
fi
results="$BUILD_DIR/bench-results"
mkdir -p "$results"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" QM_NONINTERACTIVE=1
for name in "${names[@]}"; do
  program="$BUILD_DIR/bench/bench_$name"
  if [ ! -x "$program" ]; then
    echo "== $name: $program is not built" >&2
    continue
  fi
  echo "== $name"
  "$program" --benchmark_color=false "${flags[@]}" >"$results/$name.txt" 2>&1 || echo "   (ended with status $?)"
  # the summary each program prints after its table
  grep -v '^Benchmark\|^BM_\|^---\|^Run\|^Running\|^Load Average\|^\*\*\*\|^[0-9][0-9][0-9][0-9]-\|^ *$\|^CPU\|^  L[123]\|^QStandardPaths' "$results/$name.txt" || true
  if [ "${QM_BENCH_CALLGRIND:-0}" = "1" ]; then
    # one repetition of one iteration each, the setup before the timed loop left out
    for bm in $("$program" --benchmark_list_tests=true 2>/dev/null | grep '^BM_' | sed 's|/.*||' | sort -u); do
      out="$results/$name.$bm.callgrind"
      QM_BENCH_REPETITIONS=1 valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect="*$bm(*" "$program" --benchmark_filter="^$bm(/|\$)" --benchmark_min_time=0.000001 \
        --benchmark_enable_random_interleaving=false --benchmark_color=false >"$out.txt" 2>&1 || true
      total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out.txt" | tail -1)
      iterations=$(awk -v b="$bm" 'index($1, b) == 1 {n += $6} END {print n + 0}' "$out.txt")
      echo "   callgrind $bm: ${total:-?} instructions in $iterations iterations"
    done
  fi
done
