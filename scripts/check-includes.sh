#!/usr/bin/env bash
# Fails when a tracked source file reaches past a platform module's public headers:
# - a private header (*_private.h) is included by a path; each module includes its own without
#   a folder, and a test that must see one states the folder in its CMake;
# - a file of platform/<module>/ names a private header that is not its own module's;
# - the MUI layer's test hooks (platform/mui/testing.h) are included outside the tests, the
#   benchmarks, the fuzz targets and the MUI module itself.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
while IFS=: read -r file line text; do
  [[ "$text" =~ include[[:space:]]*[\"\<]([^\">]*) ]] || continue
  header=${BASH_REMATCH[1]}
  folder=${file%/*}
  case "$header" in
  */*_private.h)
    echo "$file:$line: includes the private header $header by a path"
    status=1
    ;;
  *_private.h)
    if [[ "$file" == platform/* && ! -f "$folder/$header" ]]; then
      echo "$file:$line: includes $header, a private header of another module"
      status=1
    fi
    ;;
  platform/mui/testing.h)
    case "$file" in
    tests/* | bench/* | fuzz/* | platform/mui/*) ;;
    *)
      echo "$file:$line: includes the MUI test hooks outside the tests"
      status=1
      ;;
    esac
    ;;
  esac
done < <(git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' -- '*.cpp' '*.h')
exit $status
