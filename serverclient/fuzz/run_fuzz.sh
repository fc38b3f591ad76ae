#!/usr/bin/env bash
# Builds the codec fuzz target with clang and libFuzzer and runs it for a
# bounded time over a copy of the committed corpus. CMake writes what to
# compile: LISTS_DIR/sources.txt and LISTS_DIR/includes.txt, one path a line.
# Usage: run_fuzz.sh CLANGXX LISTS_DIR WORK_DIR CORPUS_DIR SECONDS
set -euo pipefail
clangxx=$1 lists=$2 work=$3 corpus=$4 seconds=$5
mapfile -t sources < "$lists/sources.txt"
mapfile -t includes < "$lists/includes.txt"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
for folder in "${includes[@]}"; do
  [ -n "$folder" ] && flags+=("-I$folder")
done
rm -rf "$work/obj"
mkdir -p "$work/obj"
# The objects compile side by side, so the larger target costs little time.
pids=()
for source in "${sources[@]}"; do
  [ -n "$source" ] || continue
  "$clangxx" "${flags[@]}" -c "$source" -o "$work/obj/$(basename "$source").o" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done
"$clangxx" -fsanitize=fuzzer,address,undefined "$work"/obj/*.o -o "$work/fuzz_vadercodec"
rm -rf "$work/corpus"
mkdir -p "$work/corpus"
cp "$corpus/"* "$work/corpus/"
# New inputs go to the work copy; the committed corpus stays as it is.
exec "$work/fuzz_vadercodec" -max_total_time="$seconds" -max_len=4096 -timeout=5 \
  -print_final_stats=1 "$work/corpus"
