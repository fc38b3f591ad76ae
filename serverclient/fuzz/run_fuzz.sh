#!/usr/bin/env bash
# Builds the codec fuzz target with clang and libFuzzer and runs it for a
# bounded time over a copy of the committed corpus.
# Usage: run_fuzz.sh CLANGXX SOURCE_DIR WORK_DIR SECONDS
set -euo pipefail
clangxx=$1 src=$2 work=$3 seconds=$4
mkdir -p "$work/obj"
codec=$src/serverclient/codec
fuzz=$src/serverclient/fuzz
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -I"$codec" -I"$fuzz" -I"$src/serverclient/include" -I"$src/common" -I"$src/platform/win"
  -I"$src/platform/abonix")
sources=(
  "$fuzz/FuzzVaderCodec.cpp" "$fuzz/FuzzReplies.cpp" "$fuzz/FuzzDataPackets.cpp"
  "$codec/CAVParse.cpp" "$codec/PacketHeader.cpp" "$codec/ReplyCheck.cpp"
  "$codec/LoginPackets.cpp" "$codec/Md5.cpp" "$src/platform/win/CodePage.cpp"
  "$codec/MngCmdPackets.cpp" "$codec/ConfigPackets.cpp" "$codec/StatusPackets.cpp"
  "$codec/AlarmRows.cpp" "$codec/QueryPackets.cpp" "$codec/RowWidening.cpp"
  "$codec/DataServerPackets.cpp" "$codec/UpgradeImage.cpp" "$src/platform/abonix/AbonixProtocol.cpp"
)
# The objects compile side by side, so the larger target costs little time.
pids=()
for source in "${sources[@]}"; do
  "$clangxx" "${flags[@]}" -c "$source" -o "$work/obj/$(basename "$source").o" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done
"$clangxx" -fsanitize=fuzzer,address,undefined "$work"/obj/*.o -o "$work/fuzz_vadercodec"
rm -rf "$work/corpus"
mkdir -p "$work/corpus"
cp "$src/serverclient/fuzz/corpus/"* "$work/corpus/"
# New inputs go to the work copy; the committed corpus stays as it is.
exec "$work/fuzz_vadercodec" -max_total_time="$seconds" -max_len=4096 -timeout=5 \
  -print_final_stats=1 "$work/corpus"
