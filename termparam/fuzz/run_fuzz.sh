#!/usr/bin/env bash
# Builds the parameter block fuzz target with clang and libFuzzer (the codec
# and the whole page container, Qt from the system) and runs it for a
# bounded time over a copy of the committed corpus.
# Usage: run_fuzz.sh CLANGXX MOC SOURCE_DIR WORK_DIR SECONDS
set -euo pipefail
clangxx=$1 moc=$2 src=$3 work=$4 seconds=$5
mkdir -p "$work/obj" "$work/moc"
tp=$src/termparam
qt_flags=$(pkg-config --cflags Qt6Widgets)
qt_libs=$(pkg-config --libs Qt6Widgets)
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -DZUQ_SOLLENTA_BUILD -I"$src" -I"$tp/core" -I"$tp/pages" -I"$tp/controls" -I"$tp/include" -I"$src/base"
  -I"$src/platform/verbane" -I"$work/moc")
# The two classes with signals need their meta-object code.
for header in CXListCtrl CXComboList; do
  "$moc" "$tp/controls/$header.h" -o "$work/moc/moc_$header.cpp"
done
sources=(
  "$tp/fuzz/FuzzParamBlock.cpp" "$tp/SollentaExports.cpp"
  "$tp/core/ParamBlock.cpp" "$tp/core/CSollentaApp.cpp"
  "$tp/pages/CDialogBase.cpp" "$tp/pages/ParamPages.cpp" "$tp/pages/PackedPages.cpp" "$tp/pages/CDlgMain.cpp"
  "$tp/controls/CXListCtrl.cpp" "$tp/controls/CXHeaderCtrl.cpp" "$tp/controls/CXComboList.cpp"
  "$work/moc/moc_CXListCtrl.cpp" "$work/moc/moc_CXComboList.cpp"
  "$src/base/CodePage.cpp" "$src/base/AppFolders.cpp" "$src/platform/verbane/Verbane.cpp"
)
# Compiled two at a time: the machine is shared.
jobs=${ZUQ_FUZZ_JOBS:-2}
for source in "${sources[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n
  done
  # shellcheck disable=SC2086
  "$clangxx" "${flags[@]}" $qt_flags -c "$source" -o "$work/obj/$(basename "$source").o" &
done
wait
# shellcheck disable=SC2086
"$clangxx" -fsanitize=fuzzer,address,undefined "$work"/obj/*.o $qt_libs -o "$work/fuzz_sollenta"
# The pages' texts beside the target, as beside the library.
rm -rf "$work/808Config"
cp -r "$src/resources/808Config" "$work/"
rm -rf "$work/corpus"
mkdir -p "$work/corpus"
cp "$tp/fuzz/corpus/"* "$work/corpus/"
# Qt keeps its application and the container for the whole run.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
exec "$work/fuzz_sollenta" -max_total_time="$seconds" -max_len=1100 -timeout=10 \
  -print_final_stats=1 "$work/corpus"
