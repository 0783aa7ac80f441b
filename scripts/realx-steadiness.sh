#!/usr/bin/env bash
# Runs a real-X test many times, several copies at once on a few cores, to
# show that it holds on a loaded machine (as under `ctest -j$(nproc)`).
# Usage: scripts/realx-steadiness.sh <build-dir> [rounds] [copies] [cores] [filter]
#   defaults: 4 rounds of 8 copies at once, all on cores 6,7, UserPathOnXTest.*
# Each copy runs in a network namespace of its own (its own loopback), so
# that every program has the endpoint's port to itself, and with a HOME of
# its own; each starts its own Xvfb on a display it picks itself. Ends with
# the number of runs that passed; the logs stay in <build-dir>/steadiness.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="$(cd "${1:?usage: scripts/realx-steadiness.sh <build-dir> [rounds] [copies] [cores] [filter]}" && pwd)"
ROUNDS="${2:-4}"
COPIES="${3:-8}"
CORES="${4:-6,7}"
FILTER="${5:-UserPathOnXTest.*}"
OUT="$BUILD_DIR/steadiness"
rm -rf "$OUT" && mkdir -p "$OUT"
# a namespace of its own needs root, or user namespaces for the others
UNSHARE=(unshare -n)
[ "$(id -u)" -ne 0 ] && UNSHARE=(unshare -rn)

passed=0
failed=0
for round in $(seq 1 "$ROUNDS"); do
  pids=()
  for copy in $(seq 1 "$COPIES"); do
    home="$OUT/home-$round-$copy"
    mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
    (cd "$BUILD_DIR" && taskset -c "$CORES" "${UNSHARE[@]}" \
      env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/.config" \
      QT_QPA_PLATFORM=offscreen QM_NONINTERACTIVE=1 \
      sh -c 'ip link set lo up && exec ./tests/qm_tests_app --gtest_filter="$0"' "$FILTER") \
      >"$OUT/run-$round-$copy.log" 2>&1 &
    pids+=("$!")
  done
  for copy in $(seq 1 "$COPIES"); do
    if wait "${pids[$((copy - 1))]}"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "round $round, copy $copy failed:"
      grep -A6 "Failure" "$OUT/run-$round-$copy.log" | head -40
    fi
  done
  echo "round $round: $passed passed, $failed failed so far"
done
# the slowest cases, against ctest's limit of 300 s a case
grep -ho '^\[ *OK \] .*([0-9]* ms)' "$OUT"/run-*.log | sed 's/^\[ *OK \] //' | sort -t'(' -k2 -n -r | head -3 \
  | sed 's/^/slowest: /'
echo "$passed of $((ROUNDS * COPIES)) runs passed"
[ "$failed" -eq 0 ]
