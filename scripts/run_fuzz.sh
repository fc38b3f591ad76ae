#!/usr/bin/env bash
# Builds a fuzz target with clang and libFuzzer and runs it for a bounded
# time over a copy of its committed corpus. CMake writes what to compile:
# LISTS_DIR/sources.txt, includes.txt, defines.txt and libs.txt (linker
# arguments, optional), one entry a line.
# Usage: run_fuzz.sh CLANGXX LISTS_DIR WORK_DIR CORPUS_DIR SECONDS [MAX_LEN]
set -euo pipefail
clangxx=$1 lists=$2 work=$3 corpus=$4 seconds=$5 max_len=${6:-4096}
mapfile -t sources < <(grep -v '^$' "$lists/sources.txt")
flags=(-std=c++20 -gline-tables-only -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
while read -r folder; do
  [ -n "$folder" ] && flags+=("-I$folder")
done < "$lists/includes.txt"
while read -r define; do
  [ -n "$define" ] && flags+=("-D$define")
done < "$lists/defines.txt"
libs=()
if [ -f "$lists/libs.txt" ]; then
  mapfile -t libs < <(grep -v '^$' "$lists/libs.txt")
fi
rm -rf "$work/obj"
mkdir -p "$work/obj"
# The objects compile side by side, as many at a time as there are cores
# (source names are unique, so each object is named after its source),
# through ccache where there is one.
compiler=("$clangxx")
if command -v ccache >/dev/null; then
  compiler=(ccache "$clangxx")
fi
(cd "$work/obj" && printf '%s\0' "${sources[@]}" |
  xargs -0 -n 1 -P "$(nproc)" "${compiler[@]}" "${flags[@]}" -c)
binary=$work/fuzz_target
"$clangxx" -fsanitize=fuzzer,address,undefined "$work"/obj/*.o -o "$binary" "${libs[@]}" -lpthread -ldl
rm -rf "$work/corpus"
mkdir -p "$work/corpus"
cp "$corpus/"* "$work/corpus/"
# New inputs go to the work copy; the committed corpus stays as it is.
exec "$binary" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus"
