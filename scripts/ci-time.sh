#!/usr/bin/env bash
# Times a clean test run as CI makes it: a fresh clone of the committed HEAD,
# an empty compiler cache, ./test.sh pinned to the given cores. Prints the
# wall and processor time of each step, the load average during the run, the
# slowest compile and link steps of both builds and the slowest tests.
# Usage: scripts/ci-time.sh [cores (default 0,1)] [work folder (default a new one under /tmp)]
# The clone, its build folders and the full log stay in the work folder.
# QM_CI_TIME_CTEST_LOCK=<file>: the tests wait for this lock first (on a
# machine where other suites run the program on its fixed port); the wait is
# printed and is part of the ctest step's wall time.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cores="${1:-0,1}"
work="${2:-$(mktemp -d /tmp/qm-ci-time.XXXXXX)}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
[ ! -e "$work/src" ] || { echo "$work/src exists already"; exit 1; }

git clone -q --no-hardlinks "$repo" "$work/src"
echo "Timing $(git -C "$work/src" log -1 --format='%h %s') on cores $cores in $work"
mkdir -p "$work/ccache"
# test.sh takes the lock before its tests
if [ -n "${QM_CI_TIME_CTEST_LOCK:-}" ]; then export QM_TEST_LOCK="$QM_CI_TIME_CTEST_LOCK"; fi

# The load average and the space taken on /dev/shm (where test.sh puts the
# tests' temporary files) once every 15 s while the run lasts.
(while sleep 15; do
  echo "$(cut -d' ' -f1 /proc/loadavg) $(df -Pm /dev/shm | awk 'NR == 2 {print $3}')"
done) >"$work/load.txt" &
sampler=$!
rc=0
(cd "$work/src" && CCACHE_DIR="$work/ccache" /usr/bin/time -v -o "$work/time.txt" \
  taskset -c "$cores" ./test.sh) >"$work/test.log" 2>&1 || rc=$?
kill "$sampler" 2>/dev/null || true

echo "test.sh ended with $rc (log: $work/test.log)"
grep -E '^\[time\]|FuzzSources.txt does not list' "$work/test.log" || true
grep -E 'Elapsed|User time|System time|Maximum resident' "$work/time.txt" | sed 's/^\t*/  /'
sort -n "$work/load.txt" | awk '{v[NR]=$1} END {if (NR) printf "load average during the run: min %s, median %s, max %s (%d samples)\n", v[1], v[int((NR+1)/2)], v[NR], NR}'
sort -k2 -n "$work/load.txt" | tail -1 | awk '{printf "most space taken on /dev/shm: %s MB\n", $2}'
grep -E 'tests passed|tests failed|Total Test time|Whole suite' "$work/test.log" || true

# A step's time in .ninja_log is its wall time: on a loaded machine it is
# stretched, but the ranking holds.
for b in build-test build-test-fuzz; do
  log="$work/src/$b/.ninja_log"
  [ -f "$log" ] || continue
  awk -v b="$b" 'NR > 1 {k = $1 " " $2 " " $5; if (k in seen) next; seen[k] = 1; t = ($2 - $1) / 1000; s += t; n++;
        if ($4 ~ /\.o$/) c += t; else if ($4 ~ /_autogen\//) a += t; else if ($4 ~ /\.(pch|gch)$/) p += t; else l += t}
      END {printf "%s: %d steps, %.0f s of steps (compiles %.0f s, moc %.0f s, precompiled headers %.0f s, links and the rest %.0f s)\n", b, n, s, c, a, p, l}' "$log"
  awk 'NR > 1 {k = $1 " " $2 " " $5; if (k in seen) next; seen[k] = 1; printf "%8.1f s  %s\n", ($2 - $1) / 1000, $4}' "$log" | sort -rn | head -12
done
# (the program's own tests keep their logs in the tests folder)
for cost in "$work/src/build-test/Testing/Temporary/CTestCostData.txt" \
  "$work/src/build-test/tests/Testing/Temporary/CTestCostData.txt"; do
  [ -f "$cost" ] || continue
  echo "slowest tests of $cost (s):"
  awk '/^---/ {exit} {printf "%8.1f  %s\n", $3, $1}' "$cost" | sort -rn | head -15
  awk '/^---/ {exit} {s += $3; n++} END {printf "%d tests, %.0f s of test time\n", n, s}' "$cost"
done
exit "$rc"
