#!/usr/bin/env bash
# The report list's sort benchmarks in the operators' locales, in one
# command: builds bench_controls optimised (as ./bench.sh does, in
# build/release), generates the locales, and runs the first sorts of
# 20,000 rows (BM_SortColumnFirst in the program's locale, BM_SortText-
# FirstInLocale and BM_SortFleetNamesFirstInLocale in C, en_US and zh_CN
# whatever that is) three times under LANG=C, en_US.UTF-8 and zh_CN.UTF-8,
# printing the min and median of each and the machine's load beside them.
# Usage: scripts/bench-sort.sh [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zuq_install_deps
zuq_generate_locales

REPETITIONS=${1:-3}
BUILD_DIR=${ZUQ_BENCH_DIR:-build/release}
JOBS=${ZUQ_JOBS:-$(nproc)}
cmake --preset release -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target bench_controls
for lang in C en_US.UTF-8 zh_CN.UTF-8; do
  echo "== LANG=$lang; load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
  LANG=$lang LC_ALL=$lang "$BUILD_DIR"/bin/bench_controls \
    --benchmark_filter='BM_Sort(ColumnFirst|TextFirstInLocale|FleetNamesFirstInLocale)' \
    --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true 2>&1 |
    grep -E '_(min|median) '
done
echo "== load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
