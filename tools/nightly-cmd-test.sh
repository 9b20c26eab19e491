#!/usr/bin/env bash
# NIGHTLY.CMD as the Task Scheduler starts it, under wine's cmd: a good night
# (both programs run, the log holds their lines), a failing MIDNIGHT (TALLYGEN
# not run, its status passed on), an interrupted MIDNIGHT (0xC000013A, a
# negative status: also stops the night), and a game folder that is not there.
#   nightly-cmd-test.sh WINDOWS_BUILD
# Wine must be set up (WINEPREFIX, a running `wineserver -p`).
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEDEBUG=-all
work=$(mktemp -d /tmp/qx-nightly-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: NIGHTLY.CMD: $*" >&2
  [ -f "$work/game/NIGHTLY.LOG" ] && sed 's/^/  log: /' "$work/game/NIGHTLY.LOG" >&2
  exit 1
}
winpath() { printf 'Z:%s' "$(tr '/' '\\' <<<"$1")"; }
# The same, escaped for the right side of a sed replacement.
forsed() { local p; p=$(winpath "$1"); printf '%s' "${p//\\/\\\\}"; }

# The script as a sysop sets it up: its two folders at its top, CR LF ends.
setup() {  # setup PROGRAMS-FOLDER
  rm -rf "$work/game"
  mkdir -p "$work/game"
  cp "$root"/sample/* "$work/game/"
  sed "s|^set GAME=.*|set GAME=$(forsed "$work/game")|; s|^set PROGRAMS=.*|set PROGRAMS=$(forsed "$1")|" \
    "$root/packaging/windows/NIGHTLY.CMD" | sed 's/\r$//; s/$/\r/' >"$work/game/NIGHTLY.CMD"
}
run() {  # run: the status of NIGHTLY.CMD started from another folder, as a scheduled task is
  local status=0
  (cd / && wine cmd /c "$(winpath "$work/game/NIGHTLY.CMD")" </dev/null >/dev/null 2>&1) || status=$?
  echo "$status"
}

mkdir -p "$work/bin"
cp "$build/midnight/MIDNIGHT.exe" "$build/tallygen/TALLYGEN.exe" "$work/bin/"

setup "$work/bin"
status=$(run)
[ "$status" = 0 ] || fail "a good night ended with $status"
grep -q "Returning to PCBoard" "$work/game/NIGHTLY.LOG" || fail "TALLYGEN's lines are not in the log"
[ -f "$work/game/BULLETIN.TXT" ] || fail "no bulletin after a good night"
cmp -s "$work/game/dayfile.dat" "$root/sample/dayfile.dat" && fail "MIDNIGHT did not update"

setup "$work/bin"
rm "$work/game/news.dat"
sed -i '1s/.*/01-01-1990\r/' "$work/game/dayfile.dat"
status=$(run)
[ "$status" = 66 ] || fail "a MIDNIGHT that failed with 66 gave $status"
grep -q "news.dat: File not found" "$work/game/NIGHTLY.LOG" || fail "MIDNIGHT's failure is not in the log"
[ -f "$work/game/BULLETIN.TXT" ] && fail "TALLYGEN ran after MIDNIGHT failed"

# A MIDNIGHT that was interrupted: the status Windows gives a program ended by Ctrl-C.
mkdir -p "$work/interrupted"
printf 'int main(void) { return (int)0xC000013AU; }\n' >"$work/interrupted/main.c"
x86_64-w64-mingw32-gcc -o "$work/interrupted/MIDNIGHT.exe" "$work/interrupted/main.c"
cp "$work/bin/TALLYGEN.exe" "$work/interrupted/"
setup "$work/interrupted"
status=$(run)
[ "$status" = 0 ] && fail "an interrupted MIDNIGHT ended the night with status 0"
[ -f "$work/game/BULLETIN.TXT" ] && fail "TALLYGEN ran after an interrupted MIDNIGHT"
grep -q "TALLYGEN was not run" "$work/game/NIGHTLY.LOG" || fail "the log does not say the night stopped"

setup "$work/bin"
sed -i "s|^set GAME=.*|set GAME=$(forsed "$work/nowhere")\r|" "$work/game/NIGHTLY.CMD"
status=$(run)
[ "$status" = 1 ] || fail "a game folder that is not there gave $status"
grep -q "cannot enter the game folder" "$work/game/NIGHTLY.LOG" || fail "no log line for a missing game folder"
echo "NIGHTLY.CMD under wine: a good night, a failing and an interrupted MIDNIGHT, a missing folder"
