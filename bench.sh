#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and runs them.
# Usage: ./bench.sh [benchmark name filter]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
zuq_install_deps

BUILD_DIR=${ZUQ_BENCH_DIR:-build/release}
JOBS=${ZUQ_JOBS:-$(nproc)}
cmake --preset release -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
for b in "$BUILD_DIR"/bin/bench_*; do
  [ -x "$b" ] || continue
  if [ $# -gt 0 ]; then
    case "$(basename "$b")" in *"$1"*) ;; *) continue ;; esac
  fi
  echo "== $(basename "$b")"
  "$b"
done
