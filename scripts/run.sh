#!/usr/bin/env bash
# Sets up, builds and starts Korvanest: scripts/run.sh [DIRECTORY] [STORAGEFILE] [GROUP] [ALBUM]
# The starting itself (and the local album service) is scripts/start.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

"$here/scripts/install-deps.sh"
(cd "$here" && cmake --preset release >/dev/null &&
  cmake --build --preset release --target korvanest albumd >/dev/null)

exec "$here/scripts/start.sh" "$here/build/release" "$@"
