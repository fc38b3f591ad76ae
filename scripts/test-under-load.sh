#!/usr/bin/env bash
# Runs the suite of the build ./test.sh made (build/asan) several times while the machine is saturated: stress-ng keeps twice as
# many busy workers as there are processors, and CTest runs twice as many
# tests at once as there are processors. Every run must pass; a test that
# fails here depends on the machine's speed. Installs stress-ng with apt-get
# when it is missing.
# Usage: scripts/test-under-load.sh [runs] [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift || true
BUILD_DIR=${ZUQ_BUILD_DIR:-build/asan}
cores=$(nproc)
if ! command -v stress-ng >/dev/null; then
  source scripts/deps.sh
  zuq_install_deps stress-ng
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
stress-ng --cpu $((cores * 2)) --quiet &
load=$!
trap 'kill $load 2>/dev/null || true; wait 2>/dev/null || true' EXIT
status=0
for run in $(seq 1 "$runs"); do
  echo "== Run $run of $runs under load ($(cut -d' ' -f1-3 /proc/loadavg))"
  started=$(date +%s)
  ctest --test-dir "$BUILD_DIR" -j $((cores * 2)) --output-on-failure --timeout 900 -LE bench "$@" || status=1
  echo "== Run $run took $(($(date +%s) - started)) s"
done
exit $status
