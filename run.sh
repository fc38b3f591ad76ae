#!/usr/bin/env bash
# Runs the client against a demo fleet. On a fresh Debian 12 machine it
# installs what it needs with apt-get, builds (optimised, in build/run),
# starts the simulator on loopback with a generated demo fleet, prepares an
# isolated data folder (build/run/demo/data) whose settings log user admin
# in automatically, and starts Karvela. Without a display Karvela runs
# headless to the logged-in state and prints what it loaded.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
zuq_install_deps

BUILD_DIR=${ZUQ_RUN_BUILD_DIR:-build/run}
JOBS=${ZUQ_JOBS:-$(nproc)}
cmake --preset run -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target Karvela KarvelaDemoSetup simserver zuq_resources
BIN=$BUILD_DIR/bin

DEMO=$BUILD_DIR/demo
rm -rf "$DEMO"
mkdir -p "$DEMO/data"
scripts/demo-fleet.sh 40 25 > "$DEMO/fleet.json"

"$BIN/simserver" --fleet "$DEMO/fleet.json" --port 0 --control-port 0 > "$DEMO/simserver.log" 2>&1 &
SIM_PID=$!
trap 'kill $SIM_PID 2>/dev/null || true; wait $SIM_PID 2>/dev/null || true' EXIT
PORT=""
for _ in $(seq 1 100); do
  PORT=$(sed -n 's/^simserver: login port \([0-9]*\),.*/\1/p' "$DEMO/simserver.log")
  [ -n "$PORT" ] && break
  kill -0 $SIM_PID 2>/dev/null || { cat "$DEMO/simserver.log"; exit 1; }
  sleep 0.1
done
[ -n "$PORT" ] || { echo "run.sh: the simulator did not start"; cat "$DEMO/simserver.log"; exit 1; }
echo "run.sh: simulator on 127.0.0.1:$PORT with $(grep -c '"idNo"' "$DEMO/fleet.json") vehicles"

export XDG_DATA_HOME=$PWD/$DEMO/data
"$BIN/KarvelaDemoSetup" 127.0.0.1 "$PORT" admin 123456

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display found; running Karvela headless (offscreen) to the logged-in state"
  export QT_QPA_PLATFORM=offscreen
fi
"$BIN/Karvela"
