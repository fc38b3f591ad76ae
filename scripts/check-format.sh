#!/usr/bin/env bash
# Checks the layout of every tracked C++ source against .clang-format with
# clang-format 14 and fails on the first difference.
# Usage: scripts/check-format.sh [--fix]   (--fix rewrites the files instead)
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format-14}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if [ "${1:-}" = "--fix" ]; then
  exec "$CLANG_FORMAT" -i "${files[@]}"
fi
"$CLANG_FORMAT" --dry-run --Werror "${files[@]}"
