#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
cd "${BUILD:-build}"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900
