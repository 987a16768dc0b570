#!/usr/bin/env bash
# GET /api/document on a cached 100 KB Markdown document under wrk (its defaults: 2 threads, 10
# connections; then 32 connections as a heavier load), against nginx serving the very same answer bytes as a static file on loopback, in one run: once
# as a browser asks for it (gzip accepted; nginx serves our compressed bytes with gzip_static) and
# once without compression. Prints requests/s and p99 latency of both, their ratio, and our
# figures against the targets (>= 20 000 requests/s, p99 <= 5 ms on 2 cores).
# Usage: bench/document_get.sh [build-dir]   (needs wrk and nginx; never fails CI)
set -euo pipefail
source "$(dirname "$0")/common.sh"
mkdir -p "$work/docs"

# About 100 KB of ordinary notes: headings, prose with inline markup, lists, a table, short code.
doc=$work/docs/notes.md
section=0
while (($(stat -c %s "$doc" 2>/dev/null || echo 0) < 102400)); do
  {
    printf '## Section %d: reading *notes* and `code`\n\n' "$section"
    for p in 1 2 3; do
      printf 'Paragraph %d of section %d keeps **bold** and _italic_ words, a [link](https://example.com/%d) ' "$p" "$section" "$p"
      printf 'and enough ordinary text to look like prose that someone would actually write down and read later.\n\n'
    done
    printf -- '- first point\n- second point with `inline code`\n  - nested point\n\n'
    printf '| key | value |\n|-----|------:|\n| a | %d |\n| b | %d |\n\n' "$section" "$((section * 2))"
    printf '```python\ndef section_%d(x):\n    return x * %d\n```\n\n' "$section" "$section"
  } >>"$doc"
  section=$((section + 1))
done

coproc SORVEL { exec "$sorvel" --headless; }
read -r line <&"${SORVEL[0]}"
port=$(sed -E 's|.*127\.0\.0\.1:([0-9]+)/.*|\1|' <<<"$line")
token=$(sed -E 's|.*token=([0-9a-f]+).*|\1|' <<<"$line")
mkdir -p "$work/www/api"
get_answer() { curl -s -H "x-sorvel-token: $token" "$@"; }
get_answer "http://127.0.0.1:$port/api/document?path=$doc" -o "$work/www/api/document"
# The compressed answer as it travels (curl leaves it compressed without --compressed).
get_answer -H "Accept-Encoding: gzip" "http://127.0.0.1:$port/api/document" -o "$work/www/api/document.gz"
answer_kb=$(($(stat -c %s "$work/www/api/document") / 1024))
gzip_kb=$(($(stat -c %s "$work/www/api/document.gz") / 1024))

start_static_nginx "$work/www" "$work/nginx" "default_type application/json; gzip_static on;"

# "<requests/s> <p99 in ms>" for a URL and any further wrk arguments; stops the run when any
# answer was not a 2xx, since the figures would then be about errors.
measure() {  # <connections> <wrk arguments...>
  local connections=$1
  shift
  wrk -t2 -c"$connections" -d5s --latency -H "x-sorvel-token: $token" "$@" | awk -v url="${*: -1}" '
    /Requests\/sec/ { rps = $2 }
    /Non-2xx/ { bad = $NF }
    $1 == "99%" { v = $2; unit = v; gsub(/[0-9.]/, "", unit); sub(/[a-z]+$/, "", v);
                  ms = unit == "us" ? v / 1000 : unit == "s" ? v * 1000 : v }
    END { if (bad) { print "non-2xx answers: " bad " from " url > "/dev/stderr"; exit 1 }
          printf "%s %s\n", rps, ms }'
}
report() {  # <label> <answer KB> <connections> <extra wrk args...>
  local label=$1 kb=$2
  shift 2
  read -r ours ours_p99 < <(measure "$@" "http://127.0.0.1:$port/api/document")
  read -r theirs theirs_p99 < <(measure "$@" "http://127.0.0.1:$nginx_port/api/document")
  printf '%s (%d KB answer): sorvel %.0f req/s p99 %.2f ms; nginx (same bytes, static) %.0f req/s p99 %.2f ms\n' \
    "$label" "$kb" "$ours" "$ours_p99" "$theirs" "$theirs_p99"
  printf '  ratio to nginx: %.2f; against the targets: %.2fx of 20 000 req/s, p99 at %.2fx of 5 ms\n' \
    "$(echo "$ours / $theirs" | bc -l)" "$(echo "$ours / 20000" | bc -l)" "$(echo "$ours_p99 / 5" | bc -l)"
}
printf 'GET /api/document on a cached %d KB document\n' "$(($(stat -c %s "$doc") / 1024))"
report "as a browser asks (Accept-Encoding: gzip)" "$gzip_kb" 10 -H "Accept-Encoding: gzip"
report "without compression" "$answer_kb" 10
report "gzip, 32 connections" "$gzip_kb" 32 -H "Accept-Encoding: gzip"
