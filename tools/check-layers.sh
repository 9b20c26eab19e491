#!/usr/bin/env bash
# The layers hold: each folder includes only its own headers and those of
# the layers below it, so the arrows between the folders run downwards only.
# The build enforces the same rule (cmake/layers.cmake); this check says it
# without a build, file by file.
#   screen/    the text screen, CP437, the presenter's interface, ANSI  (nothing else)
#   platform/  the operating system                                      (screen/)
#   window/    primitives and window kit                                 (screen/)
#   data/      game files, readers, number text, the file layer          (platform/)
#   midnight/, tallygen/  the programs                                   (all of the above)
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [screen]="screen"
  [platform]="platform screen"
  [window]="window screen"
  [data]="data platform"
  [midnight]="midnight data window screen platform"
  [tallygen]="tallygen data window screen platform"
)
bad=0
for folder in "${!allowed[@]}"; do
  while IFS= read -r line; do
    file=${line%%:*}
    used=$(sed -n 's/^#include "\([a-z_]*\)\/.*/\1/p' <<<"${line#*:}")
    [ -n "$used" ] || continue
    if [[ " ${allowed[$folder]} " != *" $used "* ]]; then
      echo "check-layers.sh: $file includes $used/, which $folder/ may not use" >&2
      bad=1
    fi
  done < <(grep -H '^#include "' "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
done
[ "$bad" = 0 ] || exit 1
echo "the layers hold: every include runs downwards"
