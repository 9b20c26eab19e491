#!/usr/bin/env bash
# Makes the README's pictures from the sample game: MIDNIGHT's windows as it
# records the day's changes, the ANSI bulletin TALLYGEN writes after it (both
# CP437 ANSI files rendered to PNG by ansilove), and the standings web page of
# the same night as headless Chromium shows it. The clock is fixed, so the
# pictures change only when the programs or the sample game do.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/install-deps.sh pictures
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/frame" "$work/game"
cp sample/* "$work/frame/"
cp sample/* "$work/game/"
# The maintenance run of MIDNIGHT, its screen recorded instead of shown.
(cd "$work/frame" && "$root/build/release/tools/midnight_frame" 12-22-2026 00:05:00 "$work/midnight.ans")
# The golden night, with the web page and the JSON file asked for.
printf 'The Harbour Light BBS\r\nBULLETIN.TXT\r\nBULLETIN.ANS\r\n10\r\nHTML=standings.html\r\nJSON=standings.json\r\n' \
  >"$work/game/TALLYGEN.CFG"
# shellcheck source=tools/frozen-clock.sh
. "$root/tools/frozen-clock.sh"
(cd "$work/game" && frozen "2026-12-22 00:00:49" "$root/build/release/midnight/MIDNIGHT" >/dev/null)
(cd "$work/game" && frozen "2026-12-22 00:10:00" "$root/build/release/tallygen/TALLYGEN" >/dev/null)

mkdir -p docs
ansilove -q -o docs/midnight-windows.png "$work/midnight.ans"
ansilove -q -o docs/bulletin-ansi.png "$work/game/BULLETIN.ANS"
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)  # Chromium will not start as root without it
chromium --headless "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size=820,790 \
  --screenshot="$root/docs/standings-web.png" "file://$work/game/standings.html" 2>/dev/null
ls -l docs/midnight-windows.png docs/bulletin-ansi.png docs/standings-web.png
