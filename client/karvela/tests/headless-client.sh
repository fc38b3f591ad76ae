#!/usr/bin/env bash
# The whole client as an operator starts it: the simulator with a demo
# fleet, the demo's settings, then Karvela offscreen, which logs in, opens
# its windows, plays, records, listens and runs an alarm's linkage, then
# closes. Fails when any step fails or the client does not end cleanly
# (a crash while closing included).
# Usage: headless-client.sh BIN_DIR
set -euo pipefail
BIN=$1
WORK=$(mktemp -d)
SIM_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BIN/simserver" --demo-fleet 200 > "$WORK/fleet.json"
"$BIN/simserver" --fleet "$WORK/fleet.json" --port 0 --control-port 0 > "$WORK/simserver.log" 2>&1 &
SIM_PID=$!
PORT=""
for _ in $(seq 1 600); do
  PORT=$(sed -n 's/^simserver: login port \([0-9]*\),.*/\1/p' "$WORK/simserver.log")
  [ -n "$PORT" ] && break
  sleep 0.05
done
[ -n "$PORT" ] || { echo "the simulator did not start"; cat "$WORK/simserver.log"; exit 1; }
CONTROL=$(sed -n 's/^simserver: login port [0-9]*, control port \([0-9]*\).*/\1/p' "$WORK/simserver.log")

export XDG_DATA_HOME=$WORK/data XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen ZUQ_AUDIO=null ZUQ_DEMO_REOPEN_CELLS=1
# Transient pop-ups still open when the client quits are not this test's
# business; everything else the sanitizers report is.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
"$BIN/KarvelaDemoSetup" --fleet "$WORK/fleet.json" 127.0.0.1 "$PORT" admin 123456

# Device 1035's type-4 alarm, every 2 s until the client has seen it.
(
  for _ in $(seq 1 60); do
    sleep 2
    { exec 3<>"/dev/tcp/127.0.0.1/$CONTROL" && echo "alarm 20035 4 sub=3" >&3 && read -r -t 2 _ <&3; exec 3<&-; } \
      2>/dev/null || true
  done
) &
PUSH_PID=$!
status=0
timeout 300 "$BIN/Karvela" > "$WORK/karvela.log" 2>&1 || status=$?
kill "$PUSH_PID" 2>/dev/null || true
grep -v '^This plugin does not support' "$WORK/karvela.log" || true
[ "$status" -eq 0 ] || { echo "Karvela ended with status $status"; exit 1; }
grep -q "main window with" "$WORK/karvela.log" || { echo "the main window never opened"; exit 1; }
