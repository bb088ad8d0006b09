#!/usr/bin/env bash
# Starts a built Korvanest: scripts/start.sh BUILDDIR [DIRECTORY] [STORAGEFILE] [GROUP] [ALBUM]
# (scripts/run.sh builds first and comes here). Where no service is named (neither
# KORVANEST_LOGIN_URL nor KORVANEST_FEED_URL is set) the local album service is started first and
# stopped when the program ends; its port is 18443, or KORVANEST_ALBUMD_PORT (0: any free one). The program runs in the caller's
# folder, so relative paths mean what the caller sees.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=$1
shift
program="$build/app/korvanest"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${KORVANEST_DISPLAY:-sdl}" = sdl ]; then
  echo "korvanest: no display to show its windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi

if [ -z "${KORVANEST_LOGIN_URL:-}" ] && [ -z "${KORVANEST_FEED_URL:-}" ]; then
  # shellcheck source=scripts/localservice.sh
  . "$here/scripts/localservice.sh"
  dir=$(localservice_dir)
  localservice_prepare "$dir" "$build/albumd/albumd"
  trap localservice_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  localservice_start "$dir" "$build/albumd/albumd" "${KORVANEST_ALBUMD_PORT:-$LOCALSERVICE_PORT}"
  export KORVANEST_LOGIN_URL="$LOCALSERVICE_URL"
  export KORVANEST_FEED_URL="$LOCALSERVICE_URL"
  export KORVANEST_CA_FILE="$dir/ca.pem"
  echo "Local album service: $LOCALSERVICE_URL"
  echo "  user name: $(cat "$dir/user")"
  echo "  password:  $(head -n1 "$dir/password")   (kept in $dir/password)"
  status=0
  "$program" "$@" || status=$?
  exit $status
fi

exec "$program" "$@"
