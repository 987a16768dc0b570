#!/usr/bin/env bash
# PDF and PNG export of a 100 KB document in the window, beside the time the export view takes to
# load and lay out the same HTML; on a private X server and session bus.
# Usage: bench/native_export.sh [build-dir] [rounds]   (never fails CI)
set -euo pipefail
here=$(dirname "$0")
build=${1:-build}
exec xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- \
  /usr/bin/python3 "$here/native_export.py" "$build/src/main/sorvel" "${2:-3}"
