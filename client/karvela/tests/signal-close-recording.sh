#!/usr/bin/env bash
# The whole client ended by a signal of the system while an alarm's linked
# recording runs: the simulator with a demo fleet, the demo's settings,
# then Karvela offscreen, which walks its windows, starts the linked
# recordings of device 1035's alarm and stays open (ZUQ_OFFSCREEN_STAY);
# the signal then closes it as the operator's close does. With KILL the
# files stay open, and the next start (a whole headless run) names them.
# Fails when the client does not end with status 0 within 60 s (after
# KILL: when the next start does not), when a recording keeps the name of
# a file never closed (its start twice), or when the linked recording is
# not an alarm recording named with the span it ran.
# Usage: signal-close-recording.sh BIN_DIR [SIGNAL]   (TERM, INT, HUP or KILL; default TERM)
set -euo pipefail
BIN=$1
SIGNAL=${2:-TERM}
WORK=$(mktemp -d)
SIM_PID=""
CLIENT_PID=""
PUSH_PID=""
cleanup() {
  [ -n "$PUSH_PID" ] && kill "$PUSH_PID" 2>/dev/null
  [ -n "$CLIENT_PID" ] && kill -KILL "$CLIENT_PID" 2>/dev/null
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
export QT_QPA_PLATFORM=offscreen ZUQ_AUDIO=null ZUQ_OFFSCREEN_STAY=1
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
"$BIN/KarvelaDemoSetup" --fleet "$WORK/fleet.json" 127.0.0.1 "$PORT" admin 123456 > "$WORK/setup.log"
ROOT=$(sed -n 's/^KarvelaDemoSetup: local recordings go to //p' "$WORK/setup.log")
[ -n "$ROOT" ] || { echo "the demo set-up named no recording folder"; cat "$WORK/setup.log"; exit 1; }

# Device 1035's type-4 alarm (channels 0 and 1 record 30 s), every 2 s
# until the client has seen it.
(
  for _ in $(seq 1 60); do
    sleep 2
    { exec 3<>"/dev/tcp/127.0.0.1/$CONTROL" && echo "alarm 20035 4 sub=3" >&3 && read -r -t 2 _ <&3; exec 3<&-; } \
      2>/dev/null || true
  done
) &
PUSH_PID=$!
"$BIN/Karvela" > "$WORK/karvela.log" 2>&1 &
CLIENT_PID=$!
for _ in $(seq 1 2400); do
  grep -q "the main window stays open" "$WORK/karvela.log" && break
  kill -0 "$CLIENT_PID" 2>/dev/null || break
  sleep 0.1
done
kill "$PUSH_PID" 2>/dev/null || true
PUSH_PID=""
grep -q "the main window stays open" "$WORK/karvela.log" || { echo "the walk did not end"; cat "$WORK/karvela.log"; exit 1; }
grep -q "no linked alarm arrived" "$WORK/karvela.log" && { echo "no linked recording ran"; exit 1; }
OPEN=$(find "$ROOT" -path '*/20035/CH01_*.zrec' | head -1)
[ -n "$OPEN" ] || { echo "the linked recording has no file"; find "$ROOT"; exit 1; }
# The file has run for 2 s at least when the signal comes.
sleep 2
kill -"$SIGNAL" "$CLIENT_PID"
status=0
for _ in $(seq 1 600); do
  kill -0 "$CLIENT_PID" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$CLIENT_PID" 2>/dev/null; then
  echo "Karvela did not end within 60 s of SIG$SIGNAL"
  exit 1
fi
wait "$CLIENT_PID" || status=$?
CLIENT_PID=""
grep -v '^This plugin does not support' "$WORK/karvela.log" || true
if [ "$SIGNAL" = KILL ]; then
  # Nothing closed the files: the next start names them from their frames.
  [ "$status" -eq 137 ] || { echo "Karvela ended with status $status after SIGKILL"; exit 1; }
  LEFT=$(find "$ROOT" -path '*/20035/CH01_*.zrec' | sort | tail -1)
  name=$(basename "$LEFT")
  [ "$(echo "$name" | cut -d_ -f2)" = "$(echo "$name" | cut -d_ -f3)" ] \
    || { echo "the killed client's recording was renamed before the next start: $name"; exit 1; }
  echo "left by the kill: $name"
  unset ZUQ_OFFSCREEN_STAY
  status=0
  timeout 300 "$BIN/Karvela" > "$WORK/karvela2.log" 2>&1 || status=$?
  grep -v '^This plugin does not support' "$WORK/karvela2.log" || true
  [ "$status" -eq 0 ] || { echo "the next start ended with status $status"; exit 1; }
else
  [ "$status" -eq 0 ] || { echo "Karvela ended with status $status after SIG$SIGNAL"; exit 1; }
fi

# No recording keeps the name of a file never closed.
failed=0
while IFS= read -r file; do
  name=$(basename "$file")
  start=$(echo "$name" | cut -d_ -f2)
  end=$(echo "$name" | cut -d_ -f3)
  if [ "$start" = "$end" ]; then
    echo "named as never closed: $file ($(stat -c %s "$file") bytes)"
    failed=1
  fi
done < <(find "$ROOT" -name 'CH*.zrec')
# The linked recording of channel 1 (after KILL: the one the kill left,
# found by its start): an alarm recording of 2 s and more.
if [ "$SIGNAL" = KILL ]; then
  LINKED=$(find "$ROOT" -path "*/20035/CH01_$(echo "$(basename "$LEFT")" | cut -d_ -f2)_*.zrec" | head -1)
else
  LINKED=$(find "$ROOT" -path '*/20035/CH01_*.zrec' | sort | tail -1)
fi
[ -n "$LINKED" ] || { echo "the linked recording is gone"; find "$ROOT"; exit 1; }
name=$(basename "$LINKED")
span=$(( $(date -d "$(echo "$name" | cut -d_ -f3 | sed 's/\(....\)\(..\)\(..\)\(..\)\(..\)\(..\)/\1-\2-\3 \4:\5:\6/')" +%s) \
       - $(date -d "$(echo "$name" | cut -d_ -f2 | sed 's/\(....\)\(..\)\(..\)\(..\)\(..\)\(..\)/\1-\2-\3 \4:\5:\6/')" +%s) ))
echo "linked recording $name: $span s"
[ "$span" -ge 2 ] || { echo "the linked recording's name spans $span s"; failed=1; }
case "$name" in
  *_A.zrec) ;;
  *) echo "the linked recording is not named an alarm recording"; failed=1 ;;
esac
[ "$failed" -eq 0 ]
