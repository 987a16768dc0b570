#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test sorvel, then the npm packages.
# Works as root, or as a user with sudo. With --fuzz it also installs clang for the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libboost1.81-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libonig-dev libicu-dev zlib1g-dev libzstd-dev libglib2.0-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  chromium xvfb xauth dbus xdotool imagemagick python3-gi gir1.2-gtk-3.0 fonts-noto-cjk
  poppler-utils desktop-file-utils xdg-utils shared-mime-info
  wrk nginx-light curl bc cmark-gfm
)

# The fuzz targets need clang with libFuzzer; only developers who fuzz ask for it.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Node.js may come from another source than Debian; only its absence matters.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  echo "installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages of every package.json in the tree, each pinned by its lock file.
for dir in web src/markdown/npm tests/markdown tests/e2e grammars; do
  if [ -f "$dir/package-lock.json" ] &&
     { [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; }; then
    (cd "$dir" && npm ci --no-audit --no-fund)
  fi
done
