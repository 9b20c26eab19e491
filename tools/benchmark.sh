#!/usr/bin/env bash
# Measures MIDNIGHT (the update path) and TALLYGEN on the largest games they
# hold (100 players; 300 players, all listed, with a full history) against a
# floor program that only reads the same inputs and writes the same bytes
# durably. Prints for each program its wall time against the floor's, its
# instruction count (callgrind) and its peak resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-200}

bash tools/install-deps.sh test
need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v valgrind >/dev/null || need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "Install ${need[*]}: sudo apt-get update && sudo apt-get install -y ${need[*]}" >&2
    exit 1
  fi
fi
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
midnight=$root/build/release/midnight/MIDNIGHT
tallygen=$root/build/release/tallygen/TALLYGEN
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor" tools/bench_floor.c

# A game of $1 players: the sample's stocks, day file and news; players made up.
make_game() {
  local dir=$1 players=$2
  mkdir -p "$dir"
  cp sample/stock.dat sample/dayfile.dat sample/news.dat sample/TALLYGEN.CFG "$dir/"
  {
    printf ' %d \r\n' "$players"
    for ((p = 1; p <= players; p++)); do
      printf 'Player number %d,%d.5,12-%02d-2026' "$p" $((1000 + p * 37)) $((p % 28 + 1))
      for ((k = 1; k <= 15; k++)); do printf ',%d' $(((p * k) % 7 * 25)); done
      printf '\r\n'
    done
  } > "$dir/qrvuser.dat"
  printf '01-01-2000\r\n' > "$dir/day1"
  tail -c +13 "$dir/dayfile.dat" >> "$dir/day1" && mv "$dir/day1" "$dir/dayfile.dat"
}

make_game "$work/m.template" 100
make_game "$work/t.template" 300
# TALLYGEN lists all 300 and knows every player from an earlier day's run.
printf 'The Harbour Light BBS\r\nBULLETIN.TXT\r\nBULLETIN.ANS\r\n300\r\n' > "$work/t.template/TALLYGEN.CFG"
(cd "$work/t.template" && "$tallygen" >/dev/null && rm BULLETIN.TXT BULLETIN.ANS)
sed -i '2s/.*/01-01-2000\r/' "$work/t.template/TALLYGEN.DAT"

# Each command runs in its own copy of the game, made afresh before each run.
reset() { echo "rm -rf $work/$1 && cp -r $work/$2.template $work/$1"; }

# The bytes each program writes, for the floor to write again.
mkdir -p "$work/m.out" "$work/t.out"
eval "$(reset m m)"; (cd "$work/m" && "$midnight")
cp "$work/m/stock.dat" "$work/m/qrvuser.dat" "$work/m/dayfile.dat" "$work/m.out/"
eval "$(reset t t)"; (cd "$work/t" && "$tallygen" >/dev/null)
cp "$work/t/TALLYGEN.DAT" "$work/t/BULLETIN.TXT" "$work/t/BULLETIN.ANS" "$work/t.out/"

m_floor="$work/floor stock.dat dayfile.dat qrvuser.dat news.dat -- dayfile.dat=$work/m.out/dayfile.dat stock.dat=$work/m.out/stock.dat qrvuser.dat=$work/m.out/qrvuser.dat"
t_floor="$work/floor TALLYGEN.CFG TALLYGEN.DAT stock.dat qrvuser.dat dayfile.dat -- TALLYGEN.DAT=$work/t.out/TALLYGEN.DAT BULLETIN.TXT=$work/t.out/BULLETIN.TXT BULLETIN.ANS=$work/t.out/BULLETIN.ANS"

instructions() {  # dir command...
  (cd "$1" && shift && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
}

bench() {  # name template program floor
  local name=$1 game=$2 program=$3 floor=$4
  local dir=$work/$game floordir=$work/$game.floor
  hyperfine -N --runs "$runs" --warmup 5 --export-json "$work/$name.json" \
    --prepare "sh -c '$(reset "$game" "$game")'" --command-name "$name" \
    "sh -c 'cd $dir && exec $program >/dev/null'" \
    --prepare "sh -c '$(reset "$game.floor" "$game")'" --command-name "$name floor" \
    "sh -c 'cd $floordir && exec $floor'" >/dev/null 2>"$work/$name.log" ||
    { cat "$work/$name.log" >&2; exit 1; }
  eval "$(reset "$game" "$game")"
  local count floorCount rss
  count=$(instructions "$dir" "$program")
  eval "$(reset "$game.floor" "$game")"
  floorCount=$(instructions "$floordir" $floor)
  eval "$(reset "$game" "$game")"
  rss=$(cd "$dir" && /usr/bin/time -f %M "$program" 2>&1 >/dev/null | tail -n 1)
  python3 - "$work/$name.json" "$name" "$count" "$floorCount" "$rss" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
p, f = r[0]["mean"], r[1]["mean"]
name, count, floor_count, rss = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
print(f"{name:9} {p*1000:7.2f} ms  {f*1000:7.2f} ms  {p/f:5.2f}  "
      f"{count/1e6:8.2f} M ({floor_count/1e6:.2f} M)  {rss/1024:6.1f} MiB")
PY
}

echo "runs per command: $runs (each started through sh, as a scheduler would)"
echo "program      mean      floor  ratio  instructions (floor)  peak memory"
bench MIDNIGHT m "$midnight" "$m_floor"
bench TALLYGEN t "$tallygen" "$t_floor"
