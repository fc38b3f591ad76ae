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
# A warning of CMake, the compiler, the linker or moc in the configure or
# build output of any preset fails the command.
# The benchmarks are built but not run (./bench.sh runs them; their brief
# runs carry the label "bench": ctest -L bench), nor is the client's close
# on a loaded desktop, which takes about 12 minutes (label "desktop":
# ctest -L desktop).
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
# The configure steps and the build are warning-free: a CMake warning fails
# the command as a compiler's, linker's or moc's does
# (scripts/check-build-log.py; the compiler cache repeats the warnings of
# the objects it does not compile). The configure steps are quiet unless
# they fail or warn.
configure_log=$(mktemp)
build_log=$(mktemp)
trap 'rm -f "$configure_log" "$build_log"' EXIT
configure() {
  if ! cmake --preset "$1" -B "$2" >>"$configure_log" 2>&1; then
    cat "$configure_log"
    exit 1
  fi
}
configure asan "$BUILD_DIR"
# The presets of run.sh and bench.sh are configured too (not built), beside
# the sanitizer build, so a CMake warning of theirs fails here as well.
others_log=$(mktemp)
trap 'rm -f "$configure_log" "$build_log" "$others_log"' EXIT
(cmake --preset run -B "${ZUQ_RUN_BUILD_DIR:-build/run}" &&
  cmake --preset release -B "${ZUQ_BENCH_DIR:-build/release}") >"$others_log" 2>&1 &
others=$!
cmake --build "$BUILD_DIR" -j "$JOBS" 2>&1 | tee "$build_log"
configure core "$CORE_DIR"
cmake --build "$CORE_DIR" -j "$JOBS" 2>&1 | tee -a "$build_log"
if ! wait $others; then
  cat "$others_log"
  exit 1
fi
built=$(date +%s)
scripts/check-build-log.py "$configure_log" "$others_log" "$build_log"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
seed_test_costs "$BUILD_DIR"
status=0
ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure --timeout 600 -LE "bench|desktop" "$@" || status=$?
done_at=$(date +%s)

echo "Build took $((built - start)) s, tests took $((done_at - built)) s."
exit $status
