#!/usr/bin/env bash
# NIGHTLY.CMD under wine's cmd, started as the Task Scheduler starts it (from
# another folder, standard input from NUL) and through CALL from a BBS event
# batch: the log's line for a night that moved the market and for a repeated
# one, a failing MIDNIGHT (TALLYGEN runs all the same, MIDNIGHT's status is
# the night's), an interrupted one (the night ends), the ways of writing GAME,
# folder names with parentheses and with non-ASCII letters (the script saved
# as UTF-8 and as ANSI, as Notepad saves it), and a folder that is not there.
#   nightly-cmd-test.sh WINDOWS_BUILD
# Wine must be set up (WINEPREFIX, a running `wineserver -p`).
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEDEBUG=-all LC_ALL=C.UTF-8
work=$(mktemp -d /tmp/qx-nightly-XXXXXX)
# A drive letter of the test's own, for GAME written as a drive root.
drive=$WINEPREFIX/dosdevices/q:
[ -e "$drive" ] && { echo "FAILED: NIGHTLY.CMD: drive Q: of the wine prefix is taken" >&2; exit 1; }
trap 'rm -rf "$work"; rm -f "$drive"' EXIT
game=$work/game
fail() {
  echo "FAILED: NIGHTLY.CMD: $*" >&2
  [ -f "$game/NIGHTLY.LOG" ] && sed 's/^/  log: /' "$game/NIGHTLY.LOG" >&2
  exit 1
}
winpath() { printf 'Z:%s' "$(tr '/' '\\' <<<"$1")"; }
# The same, escaped for the right side of a sed replacement.
forsed() { local p=$1; p=${p//\\/\\\\}; p=${p//&/\\&}; printf '%s' "${p//|/\\|}"; }

# A fresh copy of the sample game in $game, and NIGHTLY.CMD in it as a sysop
# sets it up: CR LF ends, GAME and PROGRAMS as given (empty leaves the script's
# own), saved in the code page given (UTF-8, or CP1252 as Notepad's ANSI).
setup() {  # setup GAME PROGRAMS [ENCODING]
  rm -rf "$game"
  mkdir -p "$game"
  cp "$root"/sample/* "$game/"
  sed "s|^set \"GAME=.*|set \"GAME=$(forsed "$1")\"|; s|^set \"PROGRAMS=.*|set \"PROGRAMS=$(forsed "$2")\"|" \
    "$root/packaging/windows/NIGHTLY.CMD" | sed 's/\r$//; s/$/\r/' |
    iconv -f UTF-8 -t "${3:-UTF-8}" >"$game/NIGHTLY.CMD"
  grep -q "^set \"GAME=" "$game/NIGHTLY.CMD" || fail "the script has no GAME line to set"
  day_before=$(head -n 1 "$game/dayfile.dat" | tr -d '\r')
}
# The status of NIGHTLY.CMD started directly, from the root folder.
run() {
  local status=0
  # The batch file itself is started, as the Task Scheduler starts it: the
  # system quotes its path for cmd (wine's cmd /c would lose a path's quotes).
  (cd / && wine "$(winpath "$game/NIGHTLY.CMD")" </dev/null >/dev/null 2>&1) || status=$?
  echo "$status"
}
# The status of a BBS event batch that CALLs NIGHTLY.CMD, and what the event
# batch saw afterwards: it must go on, in its own folder and its own variables.
# It is saved in the console's code page (437), as a name with non-ASCII
# letters must be in a batch file.
run_event() {
  mkdir -p "$work/event"
  rm -f "$work/event/after.txt"
  {
    printf '@echo off\r\nset "GAME=the event'\''s"\r\ncd /d "%s"\r\n' "$(winpath "$work/event")"
    printf 'call "%s"\r\n' "$(winpath "$game/NIGHTLY.CMD")"
    printf 'echo %%ERRORLEVEL%%^|%%GAME%%^|%%PROGRAMS%%^|%%CD%%> after.txt\r\n'
  } | iconv -f UTF-8 -t CP437 >"$work/event/EVENT.BAT"
  (cd / && wine "$(winpath "$work/event/EVENT.BAT")" </dev/null >/dev/null 2>&1) || true
  [ -f "$work/event/after.txt" ] || fail "the event batch did not go on after CALL NIGHTLY.CMD"
  local status rest
  IFS='|' read -r status rest <"$work/event/after.txt"
  [ "${rest%$'\r'}" = "the event's||$(winpath "$work/event")" ] ||
    fail "the event batch was left with GAME|PROGRAMS|folder: $rest"
  echo "$status"
}
day_now() { head -n 1 "$game/dayfile.dat" | tr -d '\r'; }
good_night() {  # good_night HOW: a night that moved the market, started HOW (run or run_event)
  local status
  status=$($1)
  [ "$status" = 0 ] || fail "$what: a good night ended with $status"
  [ "$(day_now)" != "$day_before" ] || fail "$what: MIDNIGHT did not update"
  grep -q "Returning to PCBoard" "$game/NIGHTLY.LOG" || fail "$what: TALLYGEN's lines are not in the log"
  grep -q "^NIGHTLY.CMD: MIDNIGHT status 0: the market moved to $(day_now)"$'\r'"$" "$game/NIGHTLY.LOG" ||
    fail "$what: the log does not say the market moved to $(day_now)"
  grep -q "^NIGHTLY.CMD: TALLYGEN status 0"$'\r'"$" "$game/NIGHTLY.LOG" || fail "$what: no TALLYGEN status"
  [ -f "$game/BULLETIN.TXT" ] || fail "$what: no bulletin after a good night"
}

mkdir -p "$work/bin"
cp "$build/midnight/MIDNIGHT.exe" "$build/tallygen/TALLYGEN.exe" "$work/bin/"
bin=$(winpath "$work/bin")

what="started directly"
setup "" "$bin"
good_night run
what="run again the same day"
status=$(run)
[ "$status" = 0 ] || fail "$what: ended with $status"
grep -q "^NIGHTLY.CMD: MIDNIGHT status 0: already done for $(day_now); the market did not move" \
  "$game/NIGHTLY.LOG" || fail "$what: the log does not say the update was already done for $(day_now)"
[ "$(grep -c '^NIGHTLY.CMD: TALLYGEN status 0' "$game/NIGHTLY.LOG")" = 2 ] ||
  fail "$what: TALLYGEN's status is not in the log twice"

what="CALLed from an event batch"
setup "" "$bin"
good_night run_event

# Each way of writing GAME names the same folder, and the programs' folder
# is written in the same ways.
ln -s "$game" "$drive"
for form in "$(winpath "$game")" "$(winpath "$game")\\" "$(winpath "$game" | tr '\\' '/')" "Q:" "Q:\\"; do
  what="GAME=$form"
  setup "$form" "$bin\\"
  good_night run
done
rm -f "$drive"

# The programs in the script's BIN folder are found with PROGRAMS left empty;
# a non-ASCII game folder works whichever way Notepad saved the script.
for encoding in UTF-8 CP1252; do
  for how in run run_event; do
    what="a folder named Spiel Größe, the script saved as $encoding, $how"
    game="$work/Spiel Größe"
    setup "" "" "$encoding"
    mkdir "$game/BIN"
    cp "$work/bin/"*.exe "$game/BIN/"
    good_night "$how"
  done
done
# Written out in the script, such a name is read in another code page than
# Notepad saved it in: the log says what to do.
what="GAME written with non-ASCII letters"
game="$work/Spiel Größe"
setup "$(winpath "$game")" "$bin"
status=$(run)
[ "$status" = 1 ] || fail "$what: ended with $status"
grep -q "leave GAME empty and keep NIGHTLY.CMD in the game folder" "$game/NIGHTLY.LOG" ||
  fail "$what: the log does not say how to name the folder"

# Parentheses in both folders' names.
mkdir -p "$work/Program Files (x86)"
cp "$work/bin/"*.exe "$work/Program Files (x86)/"
for how in run run_event; do
  what="folders named with parentheses, $how"
  game="$work/Game (x86)"
  setup "" "$(winpath "$work/Program Files (x86)")"
  good_night "$how"
done
what="a missing folder named with parentheses"
setup "$(winpath "$work/Nowhere (x86)")" "$bin"
status=$(run)
[ "$status" = 1 ] || fail "$what: gave $status"
grep -qF "cannot enter the game folder \"$(winpath "$work/Nowhere (x86)")\": it is not there" \
  "$game/NIGHTLY.LOG" || fail "$what: the log line is not whole"
game=$work/game

what="a failing MIDNIGHT"
setup "" "$bin"
rm "$game/news.dat"
sed -i '1s/.*/01-01-1990\r/' "$game/dayfile.dat"
status=$(run)
[ "$status" = 66 ] || fail "$what: a MIDNIGHT that failed with 66 gave $status"
grep -q "news.dat: File not found" "$game/NIGHTLY.LOG" || fail "$what: MIDNIGHT's failure is not in the log"
grep -q "^NIGHTLY.CMD: MIDNIGHT failed with status 66: the market did not move, the day file is still dated 01-01-1990" \
  "$game/NIGHTLY.LOG" || fail "$what: the log does not say MIDNIGHT failed"
grep -q "^NIGHTLY.CMD: TALLYGEN runs all the same" "$game/NIGHTLY.LOG" || fail "$what: no word that TALLYGEN runs"
grep -q "^NIGHTLY.CMD: TALLYGEN status 0" "$game/NIGHTLY.LOG" || fail "$what: TALLYGEN's status is not in the log"
[ -f "$game/BULLETIN.TXT" ] || fail "$what: TALLYGEN did not run after MIDNIGHT failed"

# A MIDNIGHT that was interrupted: the status Windows gives a program ended by Ctrl-C.
what="an interrupted MIDNIGHT"
mkdir -p "$work/interrupted"
printf 'int main(void) { return (int)0xC000013AU; }\n' >"$work/interrupted/main.c"
x86_64-w64-mingw32-gcc -o "$work/interrupted/MIDNIGHT.exe" "$work/interrupted/main.c"
cp "$work/bin/TALLYGEN.exe" "$work/interrupted/"
setup "" "$(winpath "$work/interrupted")"
status=$(run)
[ "$status" = 0 ] && fail "$what: the night ended with status 0"
[ -f "$game/BULLETIN.TXT" ] && fail "$what: TALLYGEN ran"
grep -q "^NIGHTLY.CMD: MIDNIGHT was interrupted (status -1073741510); TALLYGEN was not run" \
  "$game/NIGHTLY.LOG" || fail "$what: the log does not say the night stopped"

what="a game folder that is not there"
setup "$(winpath "$work/nowhere")" "$bin"
status=$(run)
[ "$status" = 1 ] || fail "$what: gave $status"
grep -q "cannot enter the game folder" "$game/NIGHTLY.LOG" || fail "$what: no log line"

what="a programs folder without the programs"
setup "" "$(winpath "$work/nowhere")"
status=$(run)
[ "$status" = 1 ] || fail "$what: gave $status"
grep -q "are not both in the programs folder" "$game/NIGHTLY.LOG" || fail "$what: no log line"
[ "$(day_now)" = "$day_before" ] || fail "$what: the market moved"

echo "NIGHTLY.CMD under wine: direct and CALLed, moved and repeated nights, each GAME form," \
  "parentheses and non-ASCII folders, a failing and an interrupted MIDNIGHT, missing folders"
