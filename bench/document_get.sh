#!/usr/bin/env bash
# GET /api/document on a cached 100 KB Markdown document under wrk (2 threads, 32 connections),
# against nginx serving the very same answer bytes as a static file on loopback, in one run.
# Prints requests/s and p99 latency of both, their ratio, and our figures against the targets
# (>= 20 000 requests/s, p99 <= 5 ms on 2 cores).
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
curl -s -H "x-sorvel-token: $token" "http://127.0.0.1:$port/api/document?path=$doc" -o "$work/www/api/document"
answer_kb=$(($(stat -c %s "$work/www/api/document") / 1024))

start_static_nginx "$work/www" "$work/nginx" "default_type application/json;"

# "<requests/s> <p99 in ms>"
measure() {
  wrk -t2 -c32 -d5s --latency -H "x-sorvel-token: $token" "$1" | awk '
    /Requests\/sec/ { rps = $2 }
    $1 == "99%" { v = $2; unit = v; gsub(/[0-9.]/, "", unit); sub(/[a-z]+$/, "", v);
                  ms = unit == "us" ? v / 1000 : unit == "s" ? v * 1000 : v }
    END { printf "%s %s\n", rps, ms }'
}
read -r ours ours_p99 < <(measure "http://127.0.0.1:$port/api/document")
read -r theirs theirs_p99 < <(measure "http://127.0.0.1:$nginx_port/api/document")
printf 'GET /api/document (cached %d KB document, %d KB answer): sorvel %.0f req/s p99 %.2f ms; nginx (same bytes, static) %.0f req/s p99 %.2f ms\n' \
  "$(($(stat -c %s "$doc") / 1024))" "$answer_kb" "$ours" "$ours_p99" "$theirs" "$theirs_p99"
printf '  ratio to nginx: %.2f; against the targets: %.2fx of 20 000 req/s, p99 at %.2fx of 5 ms\n' \
  "$(echo "$ours / $theirs" | bc -l)" "$(echo "$ours / 20000" | bc -l)" "$(echo "$ours_p99 / 5" | bc -l)"
