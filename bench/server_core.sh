#!/usr/bin/env bash
# Service core figures, measured in one run:
#   start-up to listening (target <= 30 ms) and idle resident memory (target <= 25 MB) of the
#   headless service, and GET /assets/app.css requests/s under wrk against nginx serving the same
#   file on loopback, printed as a ratio (target >= 0.5).
# Usage: bench/server_core.sh [build-dir]   (needs wrk and nginx; never fails CI)
set -euo pipefail
source "$(dirname "$0")/common.sh"

now_ns() { date +%s%N; }

# Start-up: from exec to the printed address (which is printed once the socket listens). The
# same launch of /bin/echo is the reference floor: what starting any process costs here.
first_line_us() {
  local start end fd pid line
  start=$(now_ns)
  exec {fd}< <(exec "$@")
  pid=$!
  read -r line <&"$fd"
  end=$(now_ns)
  kill -INT "$pid" 2>/dev/null || true
  exec {fd}<&-
  echo $(((end - start) / 1000))
}
best_of() {
  local best=999999999 t
  for ((i = 0; i < 20; i++)); do
    t=$(first_line_us "$@")
    ((t < best)) && best=$t
  done
  echo "$best"
}
ours=$(best_of "$sorvel" --headless)
floor=$(best_of /bin/echo ready)
own=$((ours - floor))
printf 'start-up to listening: %.1f ms beyond a bare process launch (%.1f ms in all, /bin/echo %.1f ms; best of 20; target <= 30 ms: %.2fx of the budget)\n' \
  "$(echo "$own / 1000" | bc -l)" "$(echo "$ours / 1000" | bc -l)" "$(echo "$floor / 1000" | bc -l)" "$(echo "$own / 30000" | bc -l)"

# One service for the rest.
coproc SORVEL { exec "$sorvel" --headless; }
read -r line <&"${SORVEL[0]}"
port=$(sed -E 's|.*127\.0\.0\.1:([0-9]+)/.*|\1|' <<<"$line")
curl -s -o /dev/null "http://127.0.0.1:$port/"
sleep 0.5
rss_kb=$(awk '/VmRSS/ {print $2}' "/proc/$SORVEL_PID/status")
printf 'idle resident memory: %.1f MB (target <= 25 MB: %.2fx of the budget)\n' \
  "$(echo "$rss_kb / 1024" | bc -l)" "$(echo "$rss_kb / 1024 / 25" | bc -l)"

# nginx with the same bytes, same host, same worker count.
mkdir -p "$work/www/assets"
curl -s "http://127.0.0.1:$port/assets/app.css" -o "$work/www/assets/app.css"
start_static_nginx "$work/www" "$work/nginx" "types { text/css css; }"

rps() { wrk -t2 -c32 -d5s "$1" | awk '/Requests\/sec/ {print $2}'; }
ours=$(rps "http://127.0.0.1:$port/assets/app.css")
theirs=$(rps "http://127.0.0.1:$nginx_port/assets/app.css")
printf 'GET /assets/app.css: sorvel %.0f req/s, nginx %.0f req/s, ratio %.2f (target >= 0.5)\n' \
  "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
