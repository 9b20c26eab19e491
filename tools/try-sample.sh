#!/usr/bin/env bash
# Builds the two programs and runs one night on a scratch copy of the sample
# game: MIDNIGHT (its windows drawn when this runs on a terminal), then
# TALLYGEN, then shows the plain bulletin and, on a terminal, the ANSI one in
# colour as a caller sees it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/install-deps.sh demo
cmake --preset release >/dev/null
cmake --build --preset release

game=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-sample.XXXXXX")
# The scratch game goes when the script ends, unless KEEP_SAMPLE=1 asks to
# keep it for a look.
if [ "${KEEP_SAMPLE:-}" = 1 ]; then
  echo "Sample game copied to $game (kept)"
else
  trap 'rm -rf "$game"' EXIT
  echo "Sample game copied to $game (removed at the end; KEEP_SAMPLE=1 keeps it)"
fi
cp sample/* "$game/"
(cd "$game" && "$root/build/release/midnight/MIDNIGHT")
(cd "$game" && "$root/build/release/tallygen/TALLYGEN")
# The pages are CP437 bytes with CR LF line ends, as the BBS sends them.
echo
echo "----- $game/BULLETIN.TXT -----"
iconv -f CP437 -t UTF-8 "$game/BULLETIN.TXT" | tr -d '\r'
if [ -t 1 ]; then
  echo
  echo "----- $game/BULLETIN.ANS -----"
  iconv -f CP437 -t UTF-8 "$game/BULLETIN.ANS" | tr -d '\r'
  printf '\033[0m'
fi
