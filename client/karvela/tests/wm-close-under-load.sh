#!/usr/bin/env bash
# The client closed from outside as a window manager closes it, on a loaded
# machine: Karvela on a virtual X display (Xvfb, with openbox when it is
# installed), logged in to the simulator, with every processor this test may
# use kept busy: the client is pinned to two of them beside three busy loops
# each, every other one runs a busy loop. At a random moment 0-6 s after its
# main window shows (the tree, the map and the lists still filling in the
# first seconds), the window system's close (WM_DELETE_WINDOW) is sent to
# the main window, and the client must have ended 5 s later. RUNS times (20
# by default); fails when any close is not obeyed. Without Xvfb it says so
# and is skipped (exit 77).
# Usage: wm-close-under-load.sh BIN_DIR [RUNS]
set -euo pipefail
BIN=$1
RUNS=${2:-20}
command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 77; }
WORK=$(mktemp -d)
PIDS=()
KARVELA=""
cleanup() {
  [ -n "$KARVELA" ] && kill -9 "$KARVELA" 2>/dev/null
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1600x900x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xpid <&3
PIDS+=("$xpid")
read -r -t 30 dnum <&3 || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$dnum
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  PIDS+=("$!")
fi

"$BIN/simserver" --demo-fleet 25 --lang english > "$WORK/fleet.json"
"$BIN/simserver" --fleet "$WORK/fleet.json" --port 0 --control-port 0 > "$WORK/simserver.log" 2>&1 &
PIDS+=("$!")
PORT=""
for _ in $(seq 1 600); do
  PORT=$(sed -n 's/^simserver: login port \([0-9]*\),.*/\1/p' "$WORK/simserver.log")
  [ -n "$PORT" ] && break
  sleep 0.05
done
[ -n "$PORT" ] || { echo "the simulator did not start"; cat "$WORK/simserver.log"; exit 1; }
export XDG_DATA_HOME=$WORK/data XDG_RUNTIME_DIR=$WORK/runtime ZUQ_AUDIO=null
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
QT_QPA_PLATFORM=offscreen "$BIN/KarvelaDemoSetup" --fleet "$WORK/fleet.json" 127.0.0.1 "$PORT" admin 123456 english \
  > /dev/null
# Popped-up windows still open at the kill of a failed run are not this
# test's business.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# The processors this test may use: the client's two (the first two), each
# with three busy loops beside it, and a busy loop on each of the others.
mapfile -t all < <(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ if (NF == 2) { for (c = $1; c <= $2; c++) print c } else print $1 }')
cpus=("${all[@]:0:2}")
pin=$(IFS=,; echo "${cpus[*]}")
for _ in 1 2 3; do
  for c in "${cpus[@]}"; do
    taskset -c "$c" sh -c 'while :; do :; done' &
    PIDS+=("$!")
  done
done
for c in "${all[@]:2}"; do
  taskset -c "$c" sh -c 'while :; do :; done' &
  PIDS+=("$!")
done

failed=0
for run in $(seq 1 "$RUNS"); do
  log=$WORK/karvela-$run.log
  taskset -c "$pin" "$BIN/Karvela" > "$log" 2>&1 &
  KARVELA=$!
  shown=0
  for _ in $(seq 1 1800); do
    if grep -q "Karvela: main window open" "$log"; then shown=1; break; fi
    kill -0 "$KARVELA" 2>/dev/null || break
    sleep 0.1
  done
  if [ $shown = 0 ]; then
    echo "run $run: the main window did not open"; cat "$log"; exit 1
  fi
  delay=$(awk -v seed="$RANDOM" 'BEGIN { srand(seed); printf "%.1f", rand() * 6 }')
  sleep "$delay"
  window=""
  for _ in $(seq 1 50); do
    window=$("$BIN/zuq_wm_close" "$KARVELA") && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "run $run: no main window on the display"; exit 1; }
  ended=0
  for _ in $(seq 1 50); do
    kill -0 "$KARVELA" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  if [ $ended = 1 ]; then
    wait "$KARVELA" || { echo "run $run: Karvela ended with a failure"; cat "$log"; failed=$((failed + 1)); }
    echo "run $run: closed (sent ${delay} s after the main window showed)"
  else
    # Whether the close came late (a slow shut-down) or never: up to 30 s
    # more, then its output.
    late=""
    for tenth in $(seq 1 300); do
      kill -0 "$KARVELA" 2>/dev/null || { late=$((5 + tenth / 10)); break; }
      sleep 0.1
    done
    if [ -n "$late" ]; then
      echo "run $run: the close sent ${delay} s after the main window showed was obeyed late, in about $late s"
    else
      echo "run $run: the close sent ${delay} s after the main window showed was not obeyed (35 s)"
      tail -20 "$log"
    fi
    failed=$((failed + 1))
    kill -9 "$KARVELA" 2>/dev/null || true
    wait "$KARVELA" 2>/dev/null || true
  fi
  KARVELA=""
done
echo "$((RUNS - failed)) of $RUNS closes obeyed"
[ $failed = 0 ]
