#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds, starts the simulated installation
# (colonnade-rig with its demo installation on 127.0.0.2) and opens Colonnade with the
# discovery scan aimed at it, with the demo's cabinets laid out on the panel. The rig stops
# when the program exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target colonnade colonnade-rig

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found. Run it under a virtual one, for example:" >&2
    echo "  xvfb-run -a -s \"-screen 0 1600x1200x24\" bash scripts/run.sh" >&2
    exit 1
fi

RIG_HOST=127.0.0.2
PANEL=build/demo-installation.LPan
build/src/rig/colonnade-rig --host "$RIG_HOST" --port 5000 --discovery-port 48899 --write-panel "$PANEL" &
rig=$!
trap 'kill "$rig" 2>/dev/null; wait "$rig" 2>/dev/null || true' EXIT
sleep 0.5
kill -0 "$rig" 2>/dev/null || { echo "colonnade-rig did not start (is port 5000 on $RIG_HOST taken?)" >&2; exit 1; }
build/src/app/colonnade --discovery-target "$RIG_HOST:48899" --panel "$PANEL" "$@"
