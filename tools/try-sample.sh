#!/usr/bin/env bash
# Builds the two programs and runs one night on a scratch copy of the sample
# game: MIDNIGHT, then TALLYGEN, then shows the plain bulletin.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

game=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-sample.XXXXXX")
cp sample/* "$game/"
echo "Sample game copied to $game"
(cd "$game" && "$OLDPWD/build/release/midnight/MIDNIGHT")
(cd "$game" && "$OLDPWD/build/release/tallygen/TALLYGEN")
echo
echo "----- $game/BULLETIN.TXT -----"
iconv -f CP437 -t UTF-8 "$game/BULLETIN.TXT" | tr -d '\r'
