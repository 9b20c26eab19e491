#!/usr/bin/env bash
# Makes the README's pictures from the sample game: MIDNIGHT's windows as it
# records the day's changes, and the ANSI bulletin TALLYGEN writes after it.
# Both are CP437 ANSI files rendered to PNG by ansilove. The clock is fixed,
# so the pictures change only when the programs or the sample game do.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/install-deps.sh pictures
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/game"
cp sample/* "$work/game/"
cd "$work/game"
# The maintenance run of MIDNIGHT, its screen recorded instead of shown.
"$root/build/release/tools/midnight_frame" 12-22-2026 00:05:00 "$work/midnight.ans"
faketime -f '2026-12-22 00:10:00' "$root/build/release/tallygen/TALLYGEN" >/dev/null
cd "$root"

mkdir -p docs
ansilove -q -o docs/midnight-windows.png "$work/midnight.ans"
ansilove -q -o docs/bulletin-ansi.png "$work/game/BULLETIN.ANS"
ls -l docs/midnight-windows.png docs/bulletin-ansi.png
