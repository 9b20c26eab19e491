#!/usr/bin/env bash
# The layers hold: each folder includes only its own headers and those of
# the layers below it, so the arrows between the folders run downwards only.
# The build enforces the same rule; this check says it without a build, file
# by file, from the build's own table (cmake/layers.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=()
while read -r folder uses; do
  allowed[$folder]=" $uses "
done < <(sed -n 's/^set(QX_LAYER_\([a-z_]*\) \(.*\))$/\1 \2/p' cmake/layers.cmake)
[ "${#allowed[@]}" -gt 0 ] || { echo "check-layers.sh: no layer table in cmake/layers.cmake" >&2; exit 1; }
bad=0
for folder in */; do
  folder=${folder%/}
  ls "$folder"/*.h "$folder"/*.cpp >/dev/null 2>&1 || continue
  case $folder in build* | tests | tools | man | packaging | cmake) continue ;; esac
  if [ -z "${allowed[$folder]:-}" ]; then
    echo "check-layers.sh: $folder/ holds code but has no line in cmake/layers.cmake" >&2
    bad=1
    continue
  fi
  while IFS= read -r line; do
    file=${line%%:*}
    used=$(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' <<<"${line#*:}")
    [ -n "$used" ] || continue
    if [[ "${allowed[$folder]}" != *" $used "* ]]; then
      echo "check-layers.sh: $file includes $used/, which $folder/ may not use" >&2
      bad=1
    fi
  done < <(grep -H '^#include "' "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
done
[ "$bad" = 0 ] || exit 1
echo "the layers hold: every include runs downwards"
