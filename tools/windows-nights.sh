#!/usr/bin/env bash
# Runs the Windows programs under wine and the Linux programs side by side over
# many nights of the sample game, with the same frozen clock, and compares
# every file they leave, their exit statuses and what they print (line ends
# aside: a Windows console program ends its lines with CR LF). Then a few
# nights that fail, which must fail alike.
#
#   windows-nights.sh LINUX_BUILD WINDOWS_BUILD x64|i686 [NIGHTS]
#
# The 64-bit programs get their clock from faketime, as the Linux ones do.
# The 32-bit wine loader hangs under the time library, so the 32-bit programs
# are a build with QX_TEST_CLOCK_HOOK, frozen through QX_TEST_CLOCK.
# Wine must be set up (WINEPREFIX, a running `wineserver -p`).
set -euo pipefail

linux=$1
windows=$2
arch=$3
nights=${4:-120}
case "$arch" in
  x64) loader=/usr/lib/wine/wine64 ;;
  i686) loader=/usr/lib/wine/wine ;;
  *)
    echo "usage: windows-nights.sh LINUX_BUILD WINDOWS_BUILD x64|i686 [NIGHTS]" >&2
    exit 64
    ;;
esac
[ -x "$loader" ] || loader=wine
export WINEDEBUG=-all

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/frozen-clock.sh
. "$root/tools/frozen-clock.sh"
work=$(mktemp -d /tmp/qx-nights-XXXXXX)
trap 'rm -rf "$work"; clear_faketime_state' EXIT
mkdir "$work/linux" "$work/windows"
cp "$root"/sample/* "$work/linux/"
cp "$root"/sample/* "$work/windows/"

for program in "$linux/midnight/MIDNIGHT" "$linux/tallygen/TALLYGEN" \
  "$windows/midnight/MIDNIGHT.exe" "$windows/tallygen/TALLYGEN.exe"; do
  [ -f "$program" ] || {
    echo "windows-nights.sh: $program is not built" >&2
    exit 66
  }
done

checks=0
# run_both PROGRAM "YYYY-MM-DD HH:MM:SS" [ARG]: the program in both folders, then
# every file, the status and the output compared.
run_both() {
  local program=$1 when=$2 folder
  folder=$(echo "$program" | tr '[:upper:]' '[:lower:]')
  shift 2
  local -a linuxEnv windowsEnv
  mapfile -t linuxEnv < <(frozen_environment "$when")
  if [ "$arch" = x64 ]; then
    windowsEnv=("${linuxEnv[@]}")
  else
    windowsEnv=("QX_TEST_CLOCK=$when")
  fi
  local status=0
  (cd "$work/linux" && env "${linuxEnv[@]}" "$linux/$folder/$program" "$@" \
    >"$work/linux.out" 2>"$work/linux.err") || status=$?
  echo "$status" >"$work/linux.status"
  status=0
  (cd "$work/windows" && env "${windowsEnv[@]}" "$loader" "$windows/$folder/$program.exe" "$@" \
    >"$work/windows.out" 2>"$work/windows.err" </dev/null) || status=$?
  echo "$status" >"$work/windows.status"
  clear_faketime_state
  tr -d '\r' <"$work/windows.out" >"$work/windows.out.lf"
  # A message may name the game folder, which each system spells its own way.
  local windowsFolder linuxErr windowsErr
  windowsFolder="Z:$(tr '/' '\\' <<<"$work/windows")"
  windowsErr=$(tr -d '\r' <"$work/windows.err")
  linuxErr=$(cat "$work/linux.err")
  printf '%s\n' "${windowsErr//"$windowsFolder"/GAME}" >"$work/windows.err.lf"
  printf '%s\n' "${linuxErr//"$work/linux"/GAME}" >"$work/linux.err.lf"
  tr -d '\r' <"$work/linux.out" >"$work/linux.out.lf"
  local what="$program at $when${*:+ $*}"
  if [ "$(cat "$work/linux.status")" -ge 126 ]; then
    echo "FAILED: $what did not run: $(cat "$work/linux.err")" >&2
    exit 1
  fi
  if ! diff -r "$work/linux" "$work/windows" >"$work/diff" ||
    ! cmp -s "$work/linux.status" "$work/windows.status" ||
    ! cmp -s "$work/linux.out.lf" "$work/windows.out.lf" ||
    ! cmp -s "$work/linux.err.lf" "$work/windows.err.lf"; then
    echo "FAILED: $what differs between Linux and Windows ($arch)" >&2
    head -c 2000 "$work/diff" >&2 || true
    echo "--- status: linux $(cat "$work/linux.status"), windows $(cat "$work/windows.status")" >&2
    echo "--- linux stderr:" >&2
    cat "$work/linux.err" >&2
    echo "--- windows stderr:" >&2
    cat "$work/windows.err" >&2
    diff "$work/linux.out.lf" "$work/windows.out.lf" | head -20 >&2 || true
    exit 1
  fi
  checks=$((checks + 1))
}

# The status both gave in the last run must be this one.
expect() {
  if [ "$(cat "$work/linux.status")" != "$1" ]; then
    echo "FAILED: the last run ended with $(cat "$work/linux.status"), not $1" >&2
    exit 1
  fi
}

# In both folders alike, to set up a failing night.
both() {
  (cd "$work/linux" && eval "$1")
  (cd "$work/windows" && eval "$1")
}

start=$(date -u -d "2026-12-22" +%s)
for ((n = 0; n < nights; n++)); do
  day=$(date -u -d "@$((start + n * 86400))" +%Y-%m-%d)
  # A different time each night gives different seeds.
  seconds=$(((n * 337 + 300) % 3600))
  when=$(printf '%s 00:%02d:%02d' "$day" $((seconds / 60)) $((seconds % 60)))
  run_both MIDNIGHT "$when"
  run_both TALLYGEN "$when"
  if [ "$(cat "$work/linux.status")" != 0 ]; then
    echo "FAILED: night $when ended with status $(cat "$work/linux.status")" >&2
    exit 1
  fi
done

# Nights that fail, each on a copy of the state the good nights left.
day=$(date -u -d "@$((start + nights * 86400))" +%Y-%m-%d)
cp -r "$work/linux" "$work/kept"
restore() {
  rm -rf "$work/linux" "$work/windows"
  cp -r "$work/kept" "$work/linux"
  cp -r "$work/kept" "$work/windows"
}
run_both MIDNIGHT "$day 00:05:00"
run_both MIDNIGHT "$day 00:06:00" # already done today: nothing changes
expect 0
restore
both 'rm news.dat'
run_both MIDNIGHT "$day 00:05:00"
expect 66
restore
both 'head -c 300 stock.dat >short && mv short stock.dat'
run_both MIDNIGHT "$day 00:05:00"
expect 65
run_both TALLYGEN "$day 00:05:00"
expect 65
restore
both 'printf " 99999 \r\n" >qrvuser.dat'
run_both MIDNIGHT "$day 00:05:00"
expect 65
run_both TALLYGEN "$day 00:05:00"
expect 65
restore
both 'printf "Board\r\nnodir/B.TXT\r\nB.ANS\r\n10\r\n" >OTHER.CFG'
run_both TALLYGEN "$day 00:05:00" OTHER.CFG
expect 73
run_both TALLYGEN "$day 00:05:00" MISSING.CFG
expect 66
both 'printf "Board\r\nstock.dat\r\nB.ANS\r\n10\r\n" >OTHER.CFG'
run_both TALLYGEN "$day 00:05:00" OTHER.CFG
expect 73
both 'printf "Board\r\nB.TXT\r\nb.txt\r\n10\r\n" >OTHER.CFG'
run_both TALLYGEN "$day 00:05:00" OTHER.CFG
expect 73
run_both MIDNIGHT "$day 00:05:00" --bogus
expect 64
run_both TALLYGEN "$day 00:05:00" --version
expect 0

echo "$checks runs of the $arch programs over $nights nights: every file, status and output as on Linux"
