#!/usr/bin/env bash
# Sets up, checks the formatting and the includes, then builds and runs the whole test suite: the
# normal build, then the AddressSanitizer + UndefinedBehaviorSanitizer build, then the threaded
# tests under ThreadSanitizer, then every fuzz target for a short bounded time.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "== formatting and includes"
scripts/check-format.sh
scripts/check-includes.sh

for preset in dev asan tsan; do
  echo "== $preset build"
  scripts/build.sh "$preset"
  echo "== $preset tests"
  ctest --preset "$preset"
done
echo "== fuzz targets"
scripts/fuzz.sh
echo "== all tests passed"
