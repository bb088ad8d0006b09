#!/usr/bin/env bash
# The whole upload job through the real program on a virtual X screen: 50 camera-like
# 24-megapixel JPEGs uploaded at 1600 px and quality 85 to the local albumd, timed from Start to
# the buttons coming back, beside 50 runs of the upload's own single-photo preparation in the
# same run (tests/e2e/jobbench.cpp). Prints the table; the goal is a job overhead under 10 %.
#
#   bench/job.sh [PHOTOS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target korvanest albumd korvanest-e2e-jobbench >/dev/null
exec build/release/tests/e2e/korvanest-e2e-jobbench "${1:-50}"
