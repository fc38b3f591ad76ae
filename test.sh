#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test; checks the layout of the tracked sources; builds the
# logic targets and their tests once more without Qt Widgets (preset
# "core"), so a Widgets include or link in logic fails the build. Those
# tests are the same programs the sanitizer build has already run, so they
# are not run twice. On a fresh Debian 12 machine it first installs what it
# needs with apt-get.
# The core build compiles with the sanitizer build's flags, and the compiler
# cache is told to ignore the build folder's path, so every object the two
# builds share is compiled once. The slowest tests start first: the test
# times of an earlier run (scripts/test-costs.txt) seed CTest's schedule.
# The benchmarks are built but not run (./bench.sh runs them; their brief
# runs carry the label "bench": ctest -L bench).
# Usage: ./test.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
zuq_install_deps

BUILD_DIR=${ZUQ_BUILD_DIR:-build/asan}
CORE_DIR=${ZUQ_CORE_BUILD_DIR:-build/core}
JOBS=${ZUQ_JOBS:-$(nproc)}

export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

# CTest starts the tests it knows to be slow first; on a fresh build it has
# no times of its own yet, so it takes those of the committed list.
seed_test_costs() {
  local costs="$1/Testing/Temporary/CTestCostData.txt"
  if [ ! -f "$costs" ] && [ -f scripts/test-costs.txt ]; then
    mkdir -p "$(dirname "$costs")"
    cp scripts/test-costs.txt "$costs"
  fi
}

start=$(date +%s)
scripts/check-format.sh
# The build is warning-free: a compiler warning fails the command (the
# compiler cache repeats the warnings of the objects it does not compile).
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
cmake --preset asan -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" | tee "$build_log"
cmake --preset core -B "$CORE_DIR" >/dev/null
cmake --build "$CORE_DIR" -j "$JOBS" | tee -a "$build_log"
built=$(date +%s)
if grep -q "warning:" "$build_log"; then
  echo "The build printed compiler warnings:"
  grep "warning:" "$build_log" | sort -u
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
seed_test_costs "$BUILD_DIR"
status=0
ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure --timeout 600 -LE bench "$@" || status=$?
done_at=$(date +%s)

echo "Build took $((built - start)) s, tests took $((done_at - built)) s."
exit $status
