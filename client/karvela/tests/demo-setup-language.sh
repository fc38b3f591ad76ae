#!/usr/bin/env bash
# The demo's language reaches the conversion program: KarvelaDemoSetup with
# a language sets LANG of Dorvik.ini to that language's entry, in a program
# folder of the test's own.
# Usage: demo-setup-language.sh BIN_DIR
set -euo pipefail
BIN=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/program" "$WORK/data"
find "$BIN" -maxdepth 1 -type f \( -name '*.ini' -o -name '*.default' \) -exec cp {} "$WORK/program/" \;
export ZUQ_PROGRAM_FOLDER=$WORK/program/ XDG_DATA_HOME=$WORK/data
lang_of_dorvik() { tr -d '\r' < "$WORK/program/Dorvik.ini" | sed -n 's/^LANG=//p'; }
"$BIN/KarvelaDemoSetup" 127.0.0.1 6600 admin 123456 english > /dev/null
[ "$(lang_of_dorvik)" = 2 ] || { echo "english: Dorvik.ini has LANG=$(lang_of_dorvik), not 2"; exit 1; }
"$BIN/KarvelaDemoSetup" 127.0.0.1 6600 admin 123456 chinese > /dev/null
[ "$(lang_of_dorvik)" = 1 ] || { echo "chinese: Dorvik.ini has LANG=$(lang_of_dorvik), not 1"; exit 1; }
# Its other settings stay as they were.
grep -q '^FILE2=english' "$WORK/program/Dorvik.ini" || { echo "Dorvik.ini lost its language list"; exit 1; }
echo "Dorvik follows the demo's language"
