#!/usr/bin/env bash
# The tools' one comparison of nights: two builds of the programs run the same
# game, night after night, on the same frozen clock, and after every run
# every file of the game, the exit status and what the run printed must be
# the same on both (line ends aside: a Windows console program ends its lines
# with CR LF; a message naming the game folder names it GAME on both).
#
#   compare-nights.sh [--nights N] [--failing] [--game DIR] CANDIDATE REFERENCE
#
# CANDIDATE and REFERENCE are folders holding MIDNIGHT and TALLYGEN (a build
# tree's midnight/MIDNIGHT and tallygen/TALLYGEN do too): the programs, or
# small scripts that start them under wine or qemu. Each run gets the frozen
# clock's environment (tools/frozen-clock.sh); a script whose loader cannot
# take the time library turns it into what its program reads instead.
#
# The nights start on 12-22-2026 from DIR (the sample game by default); a
# different second each night gives each night its own draws. The first
# night is the golden night: every file it leaves, and TALLYGEN's output,
# must equal tests/golden/night. In the first week each day's second
# MIDNIGHT and TALLYGEN run too (the second MIDNIGHT changes nothing). With
# --failing, nights that fail follow, on copies of what the good nights
# left, and must fail alike with the statuses named below.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/frozen-clock.sh
. "$root/tools/frozen-clock.sh"

usage() {
  echo "usage: compare-nights.sh [--nights N] [--failing] [--game DIR] CANDIDATE REFERENCE" >&2
  exit 64
}
nights=7 failing=no game=$root/sample
while [ $# -gt 0 ]; do
  case "$1" in
    --nights) nights=${2:?} && shift 2 ;;
    --failing) failing=yes && shift ;;
    --game) game=${2:?} && shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# = 2 ] || usage
candidate_name=$1 reference_name=$2
faketime_library >/dev/null || exit 1

# program_in SIDE NAME: the program, or the script that starts it.
program_in() {
  local name=$2 found
  for found in "$1/$name" "$1/${name,,}/$name"; do
    [ -f "$found" ] && [ -x "$found" ] && { printf '%s\n' "$found"; return 0; }
  done
  echo "compare-nights.sh: no $name in $1" >&2
  exit 66
}
declare -A program
for side in candidate reference; do
  dir=$1
  [ "$side" = reference ] && dir=$2
  dir=$(cd "$dir" && pwd) # the runs start in the game folders
  program[$side.MIDNIGHT]=$(program_in "$dir" MIDNIGHT)
  program[$side.TALLYGEN]=$(program_in "$dir" TALLYGEN)
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-nights.XXXXXX")
trap 'rm -rf "$work"; clear_faketime_state' EXIT
for side in candidate reference; do
  mkdir "$work/$side"
  cp "$game"/* "$work/$side/"
done

checks=0
last_status=
# run_both PROGRAM "YYYY-MM-DD HH:MM:SS" [ARG...]: the program on both sides,
# then every file, the status and the output compared.
run_both() {
  local name=$1 when=$2 side status
  shift 2
  local -a frozenEnv
  mapfile -t frozenEnv < <(frozen_environment "$when")
  for side in candidate reference; do
    status=0
    (cd "$work/$side" && env "${frozenEnv[@]}" "${program[$side.$name]}" "$@" \
      >"$work/$side.out" 2>"$work/$side.err" </dev/null) || status=$?
    echo "$status" >"$work/$side.status"
    tr -d '\r' <"$work/$side.out" >"$work/$side.out.lf"
    # The game folder as either system spells it.
    local folder=$work/$side err
    err=$(tr -d '\r' <"$work/$side.err")
    err=${err//"Z:${folder//\//\\}"/GAME}
    printf '%s\n' "${err//"$folder"/GAME}" >"$work/$side.err.lf"
  done
  clear_faketime_state
  local what="$name at $when${*:+ $*}"
  last_status=$(cat "$work/reference.status")
  if [ "$last_status" -ge 126 ]; then
    echo "FAILED: $what did not run: $(cat "$work/reference.err")" >&2
    exit 1
  fi
  if ! diff -r "$work/reference" "$work/candidate" >"$work/diff" ||
    ! cmp -s "$work/reference.status" "$work/candidate.status" ||
    ! cmp -s "$work/reference.out.lf" "$work/candidate.out.lf" ||
    ! cmp -s "$work/reference.err.lf" "$work/candidate.err.lf"; then
    echo "FAILED: $what differs between $candidate_name and $reference_name" >&2
    head -c 2000 "$work/diff" >&2 || true
    echo "--- status: candidate $(cat "$work/candidate.status"), reference $last_status" >&2
    echo "--- candidate stderr:" >&2
    cat "$work/candidate.err" >&2
    echo "--- reference stderr:" >&2
    cat "$work/reference.err" >&2
    diff "$work/reference.out.lf" "$work/candidate.out.lf" | head -20 >&2 || true
    exit 1
  fi
  # Off a terminal the update draws nothing.
  if [ "$name" = MIDNIGHT ] && [ -s "$work/candidate.out" ]; then
    echo "FAILED: $what printed on standard output off a terminal" >&2
    exit 1
  fi
  checks=$((checks + 1))
}

# The status both gave in the last run must be this one.
expect() {
  if [ "$last_status" != "$1" ]; then
    echo "FAILED: the last run ended with $last_status, not $1" >&2
    exit 1
  fi
}

start=$(date -u -d "2026-12-22" +%s)
for ((n = 0; n < nights; n++)); do
  day=$(date -u -d "@$((start + n * 86400))" +%Y-%m-%d)
  seconds=$(((n * 337 + 300) % 3600))
  when=$(printf '%s 00:%02d:%02d' "$day" $((seconds / 60)) $((seconds % 60)))
  tallygen=$when
  # The golden night: a split and a fold on the first night.
  [ "$n" = 0 ] && when="$day 00:00:49" tallygen="$day 00:10:00"
  run_both MIDNIGHT "$when"
  expect 0
  run_both TALLYGEN "$tallygen"
  expect 0
  if [ "$n" = 0 ]; then
    for file in "$root"/tests/golden/night/*; do
      got=$work/candidate/${file##*/}
      [ "${file##*/}" = tallygen.out ] && got=$work/candidate.out.lf
      cmp -s "$file" "$got" || {
        echo "FAILED: ${file##*/} of the first night differs from tests/golden/night" >&2
        exit 1
      }
    done
  fi
  if [ "$n" -lt 7 ]; then
    run_both MIDNIGHT "$day 23:40:00" # already done today
    expect 0
    run_both TALLYGEN "$day 23:50:00"
    expect 0
  fi
done
# Nights that never ran would compare equal too: the game must have moved on.
last=$(date -u -d "@$((start + (nights - 1) * 86400))" +%m-%d-%Y)
if [ "$(head -c 10 "$work/candidate/dayfile.dat")" != "$last" ] ||
  cmp -s "$work/candidate/stock.dat" "$game/stock.dat"; then
  echo "FAILED: the nights did not move the game on to $last" >&2
  exit 1
fi

if [ "$failing" = yes ]; then
  day=$(date -u -d "@$((start + nights * 86400))" +%Y-%m-%d)
  cp -r "$work/reference" "$work/kept"
  restore() {
    rm -rf "$work/candidate" "$work/reference"
    cp -r "$work/kept" "$work/candidate"
    cp -r "$work/kept" "$work/reference"
  }
  # In both folders alike, to set up a failing night.
  both() {
    (cd "$work/candidate" && eval "$1")
    (cd "$work/reference" && eval "$1")
  }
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
fi

what="$nights nights"
[ "$failing" = yes ] && what="$what and the failing ones"
echo "$checks runs over $what: every file, status and output of $candidate_name as of $reference_name"
