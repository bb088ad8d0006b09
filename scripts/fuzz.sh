#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (FUZZ_SECONDS, default 15),
# seeded from its corpus in the tree. Any crash, leak or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-15}

scripts/build.sh fuzz >/dev/null
work=build/fuzz/runs
rm -rf "$work"
mkdir -p "$work"
status=0
while IFS='|' read -r name seed; do
  [ -n "$name" ] || continue
  corpus="$work/$name"
  mkdir -p "$corpus"
  if [ -n "$seed" ] && [ -d "$seed" ]; then
    cp -r "$seed"/. "$corpus"/
  fi
  if ! (cd "$work" && "../fuzz/targets/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=0 "$name" >"$name.log" 2>&1); then
    echo "fuzz: $name failed; its log:" >&2
    tail -n 60 "$work/$name.log" >&2
    status=1
  else
    echo "fuzz: $name ok"
  fi
done < build/fuzz/fuzzers.txt
exit $status
