#!/usr/bin/env bash
# Runs the client against a demo fleet. On a fresh Debian 12 machine it
# installs what it needs with apt-get, builds (optimised, in build/run),
# starts the simulator on loopback with a generated demo fleet, prepares an
# isolated data folder (build/run/demo/data) whose settings log user admin
# in automatically and keep recordings, snapshots and downloads inside it,
# and starts Karvela. Without a display Karvela runs headless to the
# logged-in state, prints what it loaded and saves its pictures in
# build/run/demo/data/ZUQClient.
#
#   ./run.sh [--vehicles N] [--lang english|chinese] [--addresses 1|2|3] [--time]
#
# --vehicles: the size of the demo fleet, 1 ... 100000 (1000 by default), in
# lines of 25 buses; --lang: the language of the client and the converter
# (the program's default, chinese, when not given: every run sets it, so a
# run without --lang after one with it is Chinese again); --addresses: where the address lists look
# addresses up: 1 or 3 the simulator's reverse-geocoding endpoint (the two
# web sources; 1 by default), 2 the demo's layer set (the address map).
# --time: each step prints the seconds since the command began, and the
# client's line "main window open" (the logged-in window shown) the total.
set -euo pipefail
START=$EPOCHREALTIME
cd "$(dirname "$0")"

usage() {
  echo "usage: ./run.sh [--vehicles N] [--lang english|chinese] [--addresses 1|2|3] [--time]" >&2
  exit 2
}
VEHICLES=1000
LANGUAGE=chinese
ADDRESSES=1
TIMED=0
while [ $# -gt 0 ]; do
  case "$1" in
    --vehicles) [ $# -ge 2 ] || usage; VEHICLES=$2; shift 2 ;;
    --vehicles=*) VEHICLES=${1#*=}; shift ;;
    --lang) [ $# -ge 2 ] || usage; LANGUAGE=$2; shift 2 ;;
    --lang=*) LANGUAGE=${1#*=}; shift ;;
    --addresses) [ $# -ge 2 ] || usage; ADDRESSES=$2; shift 2 ;;
    --addresses=*) ADDRESSES=${1#*=}; shift ;;
    --time) TIMED=1; shift ;;
    -h | --help) usage ;;
    *) echo "run.sh: unknown argument $1" >&2; usage ;;
  esac
done
if ! [[ $VEHICLES =~ ^[1-9][0-9]{0,5}$ ]] || [ "$VEHICLES" -gt 100000 ]; then
  echo "run.sh: --vehicles takes 1 ... 100000" >&2
  exit 2
fi
case "$LANGUAGE" in english | chinese) ;; *) echo "run.sh: --lang takes english or chinese" >&2; exit 2 ;; esac
case "$ADDRESSES" in 1 | 2 | 3) ;; *) echo "run.sh: --addresses takes 1, 2 or 3" >&2; exit 2 ;; esac

# The seconds since the command began, with what has just been done.
elapsed() {
  local now=$EPOCHREALTIME
  local us=$((10#${now//[.,]/} - 10#${START//[.,]/}))
  printf '%d.%02d' $((us / 1000000)) $((us % 1000000 / 10000))
}
step() {
  [ "$TIMED" = 1 ] && echo "run.sh: [$(elapsed) s] $*"
  return 0
}

BUILD_DIR=${ZUQ_RUN_BUILD_DIR:-build/run}
# The packages are checked again only when the package database changed
# since the last check that found them all (one query still takes a
# noticeable part of a second).
source scripts/deps.sh
zuq_install_deps_once "$BUILD_DIR/.run-packages-checked"
step "packages checked"

JOBS=${ZUQ_JOBS:-$(nproc)}
TARGETS=(Karvela KarvelaXlsReader KarvelaDemoSetup simserver zuq_resources Dorvik zuq_demo_layers MakeDemoLayers)
BIN=$BUILD_DIR/bin
# The build is skipped when the sources are as they were at the last
# successful one: the stamp is every file's path, size and modification
# time (outside the build folders and .git) with the targets, so any edit,
# new or removed file, or a checkout builds again; CMake's own no-work check
# over the whole tree takes seconds.
source_stamp() {
  {
    echo "${TARGETS[*]}"
    find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./.cache \) -prune -o -type f \
      -printf '%P %s %T@\n' | LC_ALL=C sort
  } | sha1sum | cut -d' ' -f1
}
STAMP_FILE=$BUILD_DIR/.run-source-stamp
STAMP=$(source_stamp)
if [ -f "$STAMP_FILE" ] && [ "$(cat "$STAMP_FILE")" = "$STAMP" ] && [ -x "$BIN/Karvela" ] && [ -x "$BIN/simserver" ]; then
  echo "run.sh: sources unchanged since the last build; build skipped"
else
  rm -f "$STAMP_FILE"
  cmake --preset run -B "$BUILD_DIR" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS" --target "${TARGETS[@]}"
  echo "$STAMP" > "$STAMP_FILE"
fi
step "build checked"
# The demo's switches of the user settings, in one pass over the file:
# every statistic (the only-latest switches stay off); the remote playback
# button of the record search panel; the alarm page of the navigation
# pane; the superior platform's messages (View > Superior platform
# messages; the simulator's control port sends them with "jt809 TEXT").
sed -i -e '/OnlyLastest/!s/^\(UI_StatisticControl_[A-Za-z_]*\)=0/\1=1/' \
  -e 's/^UI_DispDeviceRecordPlayback=0/UI_DispDeviceRecordPlayback=1/' \
  -e 's/^UI_DevTreeControl_AlarmClassify=0/UI_DevTreeControl_AlarmClassify=1/' \
  -e 's/^UI_JT809=0/UI_JT809=1/' "$BIN/ZuqClientUserSet.ini"

DEMO=$BUILD_DIR/demo
# The last run's folder (its recordings, snapshots, map tiles) is moved
# aside and removed in the background, beside the start.
if [ -e "$DEMO" ]; then
  mv "$DEMO" "$DEMO.old.$$"
fi
rm -rf "$DEMO".old.* &
mkdir -p "$DEMO/data"
# The fleet's buses, lines and marks are named in the demo's language (the
# client's default, Chinese, without --lang). The address layers of that
# fleet, its streets and districts named in the same language: the
# simulator's reverse geocoding and the client's address map read them.
# Both are made once per size and language and kept (build/run/demo-data),
# made again when the programs that make them were built anew; a set is
# made in a folder of its own and moved into place whole.
DATA_KEY="$VEHICLES-$LANGUAGE"
DATA=$PWD/$BUILD_DIR/demo-data/$DATA_KEY
DATA_STAMP=$(stat -c '%s %Y' "$BIN/simserver" "$BIN/MakeDemoLayers" | tr '\n' ' ')
if ! [ -f "$DATA/stamp" ] || [ "$(cat "$DATA/stamp")" != "$DATA_STAMP" ]; then
  rm -rf "$DATA" "$DATA.new"
  mkdir -p "$DATA.new/DemoMap"
  "$BIN/simserver" --demo-fleet "$VEHICLES" --lang "$LANGUAGE" > "$DATA.new/fleet.json"
  "$BIN/MakeDemoLayers" "$DATA.new/DemoMap" "$VEHICLES" "$LANGUAGE"
  echo "$DATA_STAMP" > "$DATA.new/stamp"
  mv "$DATA.new" "$DATA"
  step "demo data made"
fi
# The run's own copies: whatever the simulator or the client do to them
# stays with this run.
cp "$DATA/fleet.json" "$DEMO/fleet.json"
cp -r "$DATA/DemoMap" "$DEMO/DemoMap"
LAYERS=$PWD/$DEMO/DemoMap/demo.gst
step "demo folder ready"

# Qt keeps its runtime files there; a session without one gets a private
# folder instead of a warning.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$PWD/$DEMO/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

"$BIN/simserver" --fleet "$DEMO/fleet.json" --port 0 --control-port 0 --layers "$LAYERS" \
  --lang "$LANGUAGE" > "$DEMO/simserver.log" 2>&1 &
SIM_PID=$!
trap 'kill $SIM_PID ${PUSH_PID:-} 2>/dev/null || true; wait $SIM_PID 2>/dev/null || true' EXIT
PORT=""
for _ in $(seq 1 200); do
  PORT=$(sed -n 's/^simserver: login port \([0-9]*\),.*/\1/p' "$DEMO/simserver.log")
  [ -n "$PORT" ] && break
  kill -0 $SIM_PID 2>/dev/null || { cat "$DEMO/simserver.log"; exit 1; }
  sleep 0.05
done
[ -n "$PORT" ] || { echo "run.sh: the simulator did not start"; cat "$DEMO/simserver.log"; exit 1; }
TILE_PORT=$(sed -n 's/^simserver: tile port \([0-9]*\)$/\1/p' "$DEMO/simserver.log")
echo "run.sh: simulator on 127.0.0.1:$PORT with $VEHICLES vehicles; map tiles on port ${TILE_PORT:-none}"
step "simulator up"

export XDG_DATA_HOME=$PWD/$DEMO/data
TILE_ARGS=()
if [ -n "$TILE_PORT" ] && [ "$TILE_PORT" != 0 ]; then
  TILE_ARGS=(--tiles "http://127.0.0.1:$TILE_PORT/tiles/{z}/{x}/{y}.png" --address-source "$ADDRESSES")
fi
# The language is always named, the default too: the converter's settings
# (Dorvik.ini beside the programs) outlive the run and would otherwise keep
# the language of an earlier run.
"$BIN/KarvelaDemoSetup" "${TILE_ARGS[@]}" --fleet "$DEMO/fleet.json" --layers "$LAYERS" 127.0.0.1 "$PORT" admin 123456 \
  "$LANGUAGE"
CONTROL=$(sed -n 's/^simserver: login port [0-9]*, control port \([0-9]*\).*/\1/p' "$DEMO/simserver.log")
step "client settings written"

# Device 1035 (identity number 20035) raises its type-4 alarm (video loss
# on channels 0 and 1) soon after the login, so its linkage rule shows at
# once: a pop-up video, a sound, a 30 s local recording. Headless, until the
# client has seen it.
push_alarms() {
  local first=$1 every=$2 times=$3
  sleep "$first"
  for _ in $(seq 1 "$times"); do
    { exec 3<>"/dev/tcp/127.0.0.1/$CONTROL" && echo "alarm 20035 4 sub=3" >&3 && read -r -t 2 _ <&3; exec 3<&-; } \
      2>/dev/null || true
    sleep "$every"
  done
}

# Runs the client; with --time its lines pass through here and its main
# window's line is timed.
run_karvela() {
  if [ "$TIMED" != 1 ]; then
    "$@"
    return
  fi
  local line
  "$@" | while IFS= read -r line; do
    printf '%s\n' "$line"
    case "$line" in "Karvela: main window open"*) step "logged-in main window shown" ;; esac
  done
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display found; running Karvela headless (offscreen) to the logged-in state"
  export QT_QPA_PLATFORM=offscreen
  # The first page of the split view reopens the four cells the demo
  # remembers, so the saved picture shows live video.
  export ZUQ_DEMO_REOPEN_CELLS=1
  # The offscreen platform says of every window feature it lacks that it
  # does not support it; those lines are no news to the operator.
  push_alarms 4 2 20 &
  PUSH_PID=$!
  run_karvela "$BIN/Karvela" 2> >(grep -v --line-buffered '^This plugin does not support' >&2)
else
  push_alarms 20 15 3 &
  PUSH_PID=$!
  run_karvela "$BIN/Karvela"
fi
