#!/usr/bin/env bash
# Window cold start to the first painted document and the window's memory with its web engine
# helpers, beside the headless service's figures; on a private X server and session bus.
# Usage: bench/window_start.sh [build-dir]   (never fails CI)
set -euo pipefail
here=$(dirname "$0")
build=${1:-build}
exec xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- \
  /usr/bin/python3 "$here/window_start.py" "$build/src/main/sorvel"
