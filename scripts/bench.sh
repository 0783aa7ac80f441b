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
# under callgrind and its instructions per iteration are printed (slow; a
# measure that a busy machine does not disturb). The benchmark library runs
# a benchmark in trials of growing numbers of iterations; each trial is
# counted on its own (every thread's instructions while the benchmark's
# function runs, so that work handed to other threads counts as well as
# the work that waits for it), and the figure is the difference of the last two
# trials over the difference of their iterations: what one more iteration
# costs, without the set-up a benchmark does before its loop and without
# what only a process's first iteration does (the program pays that once a
# run; it is printed beside, as the first trial's count). A benchmark of a
# fixed single iteration has one trial; its count is printed as it is (the
# set-up in its paused parts included).
# QM_BENCH_CALLGRIND_TIME sets the trials' minimum time (seconds under
# callgrind, 1 by default).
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
  # (Qt's warnings of the offscreen windows and of the pictures, often a
  # thousand lines, are counted instead of printed; the file keeps them)
  grep -v '^Benchmark\|^BM_\|^---\|^Run\|^Running\|^Load Average\|^\*\*\*\|^[0-9][0-9][0-9][0-9]-\|^ *$\|^CPU\|^  L[123]\|^QStandardPaths' "$results/$name.txt" \
    | awk -v file="$results/$name.txt" '/^This plugin does not support |^qt\.gui\.imageio: / {qt++; next} {print}
        END {if (qt) printf "   (%d warnings of Qt left out here; they stand in %s)\n", qt, file}' || true
  if [ "${QM_BENCH_CALLGRIND:-0}" = "1" ]; then
    for bm in $("$program" --benchmark_list_tests=true 2>/dev/null | grep '^BM_' | sed 's|/.*||' | sort -u); do
      out="$results/$name.$bm.callgrind"
      rm -f "$out".*
      # one dump per trial (each call of the benchmark's function, named in
      # full: callgrind takes no pattern there), counting every thread while
      # the function runs (work it hands to other threads included); the
      # trials' iterations from the library's log
      function=$(nm -C --defined-only "$program" | sed -n "s/^[0-9a-f]* [tTwW] \(.*\b$bm(benchmark::State&)\)\$/\1/p" | head -1)
      if [ -z "$function" ]; then
        echo "   callgrind $bm: not counted (its function is not found in $program)"
        continue
      fi
      QM_BENCH_REPETITIONS=1 valgrind --tool=callgrind --callgrind-out-file="$out.%p" --collect-atstart=yes \
        --zero-before="$function" --dump-after="$function" "$program" --benchmark_filter="^$bm(/|\$)" \
        --benchmark_min_time="${QM_BENCH_CALLGRIND_TIME:-1}" --benchmark_enable_random_interleaving=false \
        --benchmark_color=false --v=2 >"$out.txt" 2>&1 || true
      counts=()
      for dump in $(ls "$out".*.* 2>/dev/null | awk -F. '{print $NF " " $0}' | sort -n | cut -d' ' -f2-); do
        counts+=("$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$dump" | head -1)")
      done
      mapfile -t trials < <(sed -n 's/.*LOG(2): Running .* for \([0-9]*\)$/\1/p' "$out.txt")
      n=${#counts[@]}
      if [ "$n" -eq 0 ] || [ "$n" -ne "${#trials[@]}" ]; then
        echo "   callgrind $bm: not counted (${n} dumps, ${#trials[@]} trials; see $out.txt)"
      elif [ "$n" -eq 1 ]; then
        echo "   callgrind $bm: ${counts[0]} instructions in its one trial of ${trials[0]} iteration(s)"
      else
        a=$((n - 2)) b=$((n - 1))
        awk -v ca="${counts[$a]}" -v cb="${counts[$b]}" -v ia="${trials[$a]}" -v ib="${trials[$b]}" \
          -v c0="${counts[0]}" -v i0="${trials[0]}" -v bm="$bm" 'BEGIN {
            printf "   callgrind %s: %.0f instructions per iteration (trials of %d and %d); first trial %d in %d\n",
              bm, (cb - ca) / (ib - ia), ia, ib, c0, i0 }'
      fi
    done
  fi
done
