#!/usr/bin/env bash
# Sets up, builds and starts Korvanest: scripts/run.sh [DIRECTORY] [STORAGEFILE] [GROUP] [ALBUM]
# The program runs in the caller's folder, so relative paths mean what the caller sees.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release >/dev/null

exec "$here/build/release/app/korvanest" "$@"
