#!/usr/bin/env bash
# Builds a fuzz target with clang and libFuzzer and runs it for a bounded
# time over a copy of its committed corpus.
# Usage: run_fuzz.sh CLANGXX SOURCE_DIR WORK_DIR SECONDS [codec|sessions]
#   codec     the wire codec and the parsers (corpus/)
#   sessions  the library's sessions fed by an in-process peer over
#             loopback (corpus_sessions/)
set -euo pipefail
clangxx=$1 src=$2 work=$3 seconds=$4 target=${5:-codec}
rm -rf "$work/obj"
mkdir -p "$work/obj"
codec=$src/serverclient/codec
fuzz=$src/serverclient/fuzz
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -I"$codec" -I"$fuzz" -I"$src/serverclient/include" -I"$src/common" -I"$src/platform/win"
  -I"$src/platform/abonix")
case "$target" in
codec)
  sources=(
    "$fuzz/FuzzVaderCodec.cpp" "$fuzz/FuzzReplies.cpp" "$fuzz/FuzzDataPackets.cpp"
    "$codec/CAVParse.cpp" "$codec/PacketHeader.cpp" "$codec/ReplyCheck.cpp"
    "$codec/LoginPackets.cpp" "$codec/Md5.cpp" "$src/platform/win/CodePage.cpp"
    "$codec/MngCmdPackets.cpp" "$codec/ConfigPackets.cpp" "$codec/StatusPackets.cpp"
    "$codec/AlarmRows.cpp" "$codec/QueryPackets.cpp" "$codec/RowWidening.cpp"
    "$codec/DataServerPackets.cpp" "$codec/UpgradeImage.cpp" "$src/platform/abonix/AbonixProtocol.cpp"
  )
  corpus=$fuzz/corpus
  ;;
sessions)
  # The whole library below its exports, and the platform layers it uses.
  flags+=(-DFUZZ_SESSIONS_MAIN -I"$src/serverclient/src" -I"$src/platform/livrane" -I"$src/platform/nuvelo")
  sources=(
    "$fuzz/FuzzSessions.cpp"
    "$src/serverclient/lib/ExportsLogin.cpp" "$src/serverclient/lib/ExportsCommands.cpp"
    "$src/serverclient/lib/ExportsConfig.cpp"
    "$codec"/*.cpp "$src/serverclient/src"/*.cpp
    "$src/common"/*.cpp "$src/platform/win"/*.cpp "$src/platform/abonix"/*.cpp
    "$src/platform/livrane"/*.cpp "$src/platform/nuvelo"/*.cpp
  )
  corpus=$fuzz/corpus_sessions
  ;;
*)
  echo "unknown fuzz target: $target" >&2
  exit 2
  ;;
esac
# The objects compile side by side, as many at a time as there are cores
# (source names are unique, so each object is named after its source),
# through ccache where there is one.
compiler=("$clangxx")
if command -v ccache >/dev/null; then
  compiler=(ccache "$clangxx")
fi
(cd "$work/obj" && printf '%s\0' "${sources[@]}" |
  xargs -0 -n 1 -P "$(nproc)" "${compiler[@]}" "${flags[@]}" -c)
binary=$work/fuzz_$target
"$clangxx" -fsanitize=fuzzer,address,undefined "$work"/obj/*.o -o "$binary" -lpthread -ldl
rm -rf "$work/corpus"
mkdir -p "$work/corpus"
cp "$corpus/"* "$work/corpus/"
# New inputs go to the work copy; the committed corpus stays as it is.
exec "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus"
