#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole suite
# headless; ends with ctest's summaries and one of the whole suite.
set -euo pipefail
cd "$(dirname "$0")"
# ccache's depend mode: on a miss (every compile, with a cold cache) it takes
# the headers from the compiler's own dependency list instead of running the
# preprocessor once more.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
BUILD_DIR="${QM_TEST_BUILD_DIR:-build-test}"
# The room a memory file system needs for the tests' temporary files (below).
QM_TEST_TMPFS_MIN_GB=1
# Each step's wall and processor time, also kept in <build>/phase-times.txt.
source scripts/phase-times.sh
mkdir -p "$BUILD_DIR"
export QM_PHASE_LOG="$PWD/$BUILD_DIR/phase-times.txt"
: >"$QM_PHASE_LOG"
qm_phase_begin
# Background steps still running when the script ends are stopped.
QM_BACKGROUND_PIDS=()
qm_cleanup() {
  local p
  for p in "${QM_BACKGROUND_PIDS[@]}"; do kill -- "$p" 2>/dev/null || true; done
  if [ -n "${QM_TMPDIR_MADE:-}" ]; then rm -rf "$QM_TMPDIR_MADE"; fi
}
trap qm_cleanup EXIT

# The compilers and tools first: the fuzzing build below needs clang.
scripts/setup.sh --packages-only
qm_phase_begin

# The fuzzing build (clang with libFuzzer, when available) runs beside the
# main build: each build waits on its last few large sources and links with
# a core to spare, and the other fills it. It takes about a third more
# processor time than the rest of the suite's build and runs: on fewer than
# four cores it is left out, so that the suite stays within its time there;
# QM_FUZZ=1 builds and runs it anyway, QM_FUZZ=0 leaves it out everywhere.
FUZZ=0
FUZZ_WANTED="${QM_FUZZ:-}"
if [ -z "$FUZZ_WANTED" ]; then
  if [ "$(nproc)" -ge 4 ]; then FUZZ_WANTED=1; else FUZZ_WANTED=0; fi
  [ "$FUZZ_WANTED" -eq 1 ] || echo "Fuzzing left out on $(nproc) cores (QM_FUZZ=1 builds and runs it)"
fi
if [ "$FUZZ_WANTED" = 1 ] && command -v clang++ >/dev/null 2>&1 && [ -n "$(ls tests/fuzz/*.cpp 2>/dev/null)" ]; then
  FUZZ=1
  FUZZ_DIR="$PWD/${BUILD_DIR}-fuzz"
  mkdir -p "$FUZZ_DIR"
  : >"$FUZZ_DIR/build.log"
  fuzz_build() {
    CC=clang CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DQM_FUZZ=ON -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_LINE_TABLES_ONLY=ON -DQM_UNITY_BUILD=ON "$@" >>"$FUZZ_DIR/build.log" 2>&1 \
      && cmake --build "$FUZZ_DIR" -j "$(nproc)" --target fuzz_all >>"$FUZZ_DIR/build.log" 2>&1
  }
  # The fuzz targets link only the sources listed in tests/fuzz/FuzzSources.txt;
  # when they need one more, the whole libraries are built instead.
  fuzz_build_all() {
    local t0=$SECONDS
    if fuzz_build -DQM_FUZZ_SUBSET=ON; then
      :
    elif grep -q "undefined symbol" "$FUZZ_DIR/build.log"; then
      echo "The fuzz targets need sources that tests/fuzz/FuzzSources.txt does not list; they are built with the"
      echo "whole libraries instead (scripts/fuzz-sources.sh writes the list anew). The first of them:"
      grep -m 5 -A 2 "undefined symbol" "$FUZZ_DIR/build.log" || true
      fuzz_build -DQM_FUZZ_SUBSET=OFF || return 1
    else
      return 1
    fi
    echo "[time] fuzz-build ended $((SECONDS - t0)) s after its start (beside the build)"
  }
  # (in a process group of its own, so that an early end stops its compilers too)
  set -m
  fuzz_build_all &
  fuzz_build_pid=$!
  set +m
  QM_BACKGROUND_PIDS+=("-$fuzz_build_pid")
fi

# Test pictures taken out of Debian packages (kept in the build folder),
# fetched beside the build.
scripts/fixtures.sh "$BUILD_DIR" &
fixtures_pid=$!
QM_BACKGROUND_PIDS+=("$fixtures_pid")

# Line tables are all the debug information a test run needs (backtraces with
# files and lines); full debug information makes every compile about a third
# slower and every link far larger.
# Unity builds compile each library and test program in batches of sources,
# which parse the shared Qt, GoogleTest and standard headers once a batch.
scripts/setup.sh "$BUILD_DIR" -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCH=ON -DQM_LINE_TABLES_ONLY=ON -DQM_UNITY_BUILD=ON
wait "$fixtures_pid"
if [ "$FUZZ" -eq 1 ] && ! wait "$fuzz_build_pid"; then
  # clang is installed by the set-up, so a fuzzing build that fails is a
  # fault of the code, not of the machine.
  echo "FUZZ BUILD FAILURE"; tail -60 "$FUZZ_DIR/build.log"
  exit 1
fi
QM_BACKGROUND_PIDS=()
# (both builds, the fixtures and the set-up's own steps)
qm_phase_end builds

export QT_QPA_PLATFORM=offscreen
export QM_NONINTERACTIVE=1
# Keep the tests away from the real home folder.
export HOME="$PWD/$BUILD_DIR/test-home"
export XDG_RUNTIME_DIR="$HOME/runtime"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Temporary files of the tests and the fuzzing runs (every test's home, vault
# and archives) go to a memory file system when one has room: the program
# syncs each durable write, and on a disk every sync waits for the device,
# which took about half the time of a short test and of each input of the
# vault fuzzers. QM_TEST_TMPDIR names another folder.
if [ -n "${QM_TEST_TMPDIR:-}" ]; then
  export TMPDIR="$QM_TEST_TMPDIR"
elif [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" = tmpfs ] \
  && [ "$(df -Pk /dev/shm | awk 'NR == 2 {print $4}')" -ge $((QM_TEST_TMPFS_MIN_GB * 1024 * 1024)) ]; then
  TMPDIR="$(mktemp -d /dev/shm/qm-tests.XXXXXX)"
  export TMPDIR
  QM_TMPDIR_MADE="$TMPDIR"
fi
echo "Temporary files of the tests in ${TMPDIR:-/tmp}"

# Short fuzzing runs of the parsers, beside the tests below (at a lower
# priority still: they take the processor time the tests leave while these
# wait for windows, programs and timers, instead of a step of their own).
fuzz_run_pid=
if [ "$FUZZ" -eq 1 ]; then
  # Each target runs in one process on one core: as many run at once as
  # there are cores, each still for its full 20 s. It starts from its seeds
  # (tests/fuzz/corpus/<target>, made by the program's own writers:
  # scripts/fuzz-seeds.sh), read as they are; the inputs it finds go to a
  # folder of the run.
  FUZZ_SEEDS="$PWD/tests/fuzz/corpus"
  fuzz_one() {
    local name; name="$(basename "$1")"
    local found="$FUZZ_DIR/corpus/$name"
    rm -rf "$found" && mkdir -p "$found"
    local seeds=()
    if [ -d "$FUZZ_SEEDS/$name" ]; then seeds=("$FUZZ_SEEDS/$name"); fi
    nice -n 15 "$1" -max_total_time=20 -max_len=65536 "$found" "${seeds[@]}" >/dev/null 2>"$FUZZ_DIR/$name.log" \
      || { echo "FUZZ FAILURE in $name"; tail -40 "$FUZZ_DIR/$name.log"; return 1; }
  }
  fuzz_run_all() {
    local f p failed=0 pids=()
    for f in "$FUZZ_DIR"/tests/fuzz_*; do
      [ -f "$f" ] && [ -x "$f" ] || continue
      while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do sleep 0.2; done
      echo "Fuzzing $(basename "$f") for 20 s"
      fuzz_one "$f" &
      pids+=("$!")
    done
    for p in "${pids[@]}"; do wait "$p" || failed=1; done
    return "$failed"
  }
  set -m
  fuzz_run_all >"$FUZZ_DIR/fuzz-run.log" 2>&1 &
  fuzz_run_pid=$!
  set +m
  QM_BACKGROUND_PIDS+=("-$fuzz_run_pid")
fi

cd "$BUILD_DIR"
# QM_TEST_LOCK names a lock file the tests wait for first, on a machine where
# other suites run the program on its fixed port; the wait is printed.
if [ -n "${QM_TEST_LOCK:-}" ]; then
  lock_t0=$SECONDS
  exec 9>"$QM_TEST_LOCK"
  flock 9
  echo "[time] waited $((SECONDS - lock_t0)) s for $QM_TEST_LOCK"
fi
# The program's own tests (label "app") run one at a time, and together they
# take about as long as all the others on two cores: they run in a ctest
# of their own (in the tests folder, which keeps its own logs), and the
# others beside them at a lower priority, so that they take the processor
# time the program's tests leave while these wait for windows and programs.
# The others wait for windows, timers and child programs part of their time,
# so a small machine runs at least four at once.
JOBS="$(nproc)"
if [ "$JOBS" -lt 4 ]; then JOBS=4; fi
# ctest lists each test program's tests when it first reads them after a
# build, and writes the lists into the build folder: they are written here,
# once, before the two ctests below read them at the same time.
ctest -N >/dev/null
set -m
(cd tests && ctest -L '^app$' --output-on-failure --timeout 600 >../ctest-app.log 2>&1) &
app_pid=$!
set +m
QM_BACKGROUND_PIDS+=("-$app_pid")
ctest_rc=0
nice -n 10 ctest -LE '^app$' --output-on-failure -j "$JOBS" --timeout 600 | tee ctest-others.log \
  || ctest_rc=$?
app_rc=0
wait "$app_pid" || app_rc=$?
fuzz_rc=0
if [ -n "$fuzz_run_pid" ]; then wait "$fuzz_run_pid" || fuzz_rc=$?; fi
QM_BACKGROUND_PIDS=()
echo "The program's own tests:"
cat ctest-app.log
if [ -n "$fuzz_run_pid" ]; then
  grep -v '^Fuzzing ' "$FUZZ_DIR/fuzz-run.log" || true
  echo "Fuzzing runs beside the tests: $(grep -c '^Fuzzing ' "$FUZZ_DIR/fuzz-run.log") targets for 20 s each, $([ "$fuzz_rc" -eq 0 ] && echo "no failure" || echo "FAILED")"
fi
if [ "$ctest_rc" -eq 0 ]; then ctest_rc=$app_rc; fi
if [ "$ctest_rc" -eq 0 ]; then ctest_rc=$fuzz_rc; fi
# one summary of both
awk '/tests passed, [0-9]+ tests failed out of/ {failed += $(NF - 5); total += $NF}
  END {printf "Whole suite: %d tests, %d failed\n", total, failed}' ctest-others.log ctest-app.log
qm_phase_end ctest
qm_phase_total
exit "$ctest_rc"
