#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and runs them.
# Usage: ./bench.sh [benchmark name filter]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
zuq_install_deps
zuq_generate_locales

BUILD_DIR=${ZUQ_BENCH_DIR:-build/release}
JOBS=${ZUQ_JOBS:-$(nproc)}
cmake --preset release -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
# Every benchmark runs, headless (the programs fall back to the offscreen
# platform without a display); one that fails is reported and the others
# still run; the script fails at the end when any did.
FAILED=()
for b in "$BUILD_DIR"/bin/bench_*; do
  [ -x "$b" ] || continue
  if [ $# -gt 0 ]; then
    case "$(basename "$b")" in *"$1"*) ;; *) continue ;; esac
  elif [ "$(basename "$b")" = bench_soak ]; then
    # An hour of a shift: run only when asked for (./bench.sh soak).
    echo "== bench_soak: left out (an hour; ./bench.sh soak runs it)"
    continue
  fi
  echo "== $(basename "$b")"
  status=0
  "$b" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "== $(basename "$b"): FAILED (exit status $status)"
    FAILED+=("$(basename "$b")")
  fi
done
if [ ${#FAILED[@]} -gt 0 ]; then
  echo "bench.sh: ${#FAILED[@]} benchmark(s) failed: ${FAILED[*]}" >&2
  exit 1
fi
