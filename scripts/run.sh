#!/usr/bin/env bash
# Installs what is missing, builds, and serves the shipped examples/ folder headless.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec "${BUILD:-build}/src/main/sorvel" --headless "$@" examples
