#!/usr/bin/env bash
# Measures MIDNIGHT (the update path) and TALLYGEN, as shipped (statically
# linked), on the sample game and on the largest games they hold (100 players;
# 300 players, all listed, with a full history) against a floor program that
# only reads the same inputs and writes the same bytes durably. Prints for
# each its wall time against the floor's (the median of interleaved pairs),
# its instruction count (callgrind; MIDNIGHT's, whose draws vary from night
# to night, as the least and the most of several nights) and its peak
# resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-200}
nights=${NIGHTS:-6}

bash tools/install-deps.sh test
need=()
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
# The programs as the packages and archives ship them: linked wholly statically.
build=$root/build/release-static
cmake -G Ninja -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DQX_STATIC_PROGRAMS=ON >/dev/null
cmake --build "$build" >/dev/null
midnight=$build/midnight/MIDNIGHT
tallygen=$build/tallygen/TALLYGEN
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
# The sample game as shipped: its last update is an earlier day's.
cp -r sample "$work/s.template"

# Each command runs in its own copy of the game, made afresh before each run.
reset() { rm -rf "${work:?}/$1" && cp -r "$work/$2.template" "$work/$1"; }

# The floor's command for a program run in a game: the files the program
# reads, then each file it writes with the bytes it wrote there.
floor_for() {  # name game program inputs -- outputs
  local name=$1 game=$2 program=$3
  shift 3
  local inputs=() outputs=()
  while [ "$1" != -- ]; do inputs+=("$1") && shift; done
  shift
  outputs=("$@")
  reset "$name" "$game"
  (cd "$work/$name" && "$program" >/dev/null)
  mkdir -p "$work/$name.out"
  local command="$work/floor ${inputs[*]} --"
  for f in "${outputs[@]}"; do
    cp "$work/$name/$f" "$work/$name.out/"
    command+=" $f=$work/$name.out/$f"
  done
  printf '%s\n' "$command"
}

instructions() {  # dir command...
  (cd "$1" && shift && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
}

bench() {  # name game program floor
  local name=$1 game=$2 program=$3 floor=$4
  local counts=() floorCount rss n times=1
  [[ $name == MIDNIGHT* ]] && times=$nights
  for ((n = 0; n < times; n++)); do
    reset run "$game"
    counts+=("$(instructions "$work/run" "$program")")
    ((times == 1)) || sleep 1  # MIDNIGHT draws from the clock: the next is another night
  done
  reset run "$game"
  floorCount=$(instructions "$work/run" $floor)
  reset run "$game"
  rss=$(cd "$work/run" && /usr/bin/time -f %M "$program" 2>&1 >/dev/null | tail -n 1)
  python3 - "$work" "$game" "$runs" "$name" "$program" "$floor" "$floorCount" "$rss" \
    "${counts[@]}" <<'PY'
import os, shutil, statistics, subprocess, sys, time
work, game, runs, name, program, floor = sys.argv[1:7]
floor_count, rss = int(sys.argv[7]), int(sys.argv[8])
counts = [int(c) for c in sys.argv[9:]]

def timed(command):
    """One run in a fresh copy of the game, started through sh as a scheduler would."""
    shutil.rmtree(f"{work}/run", ignore_errors=True)
    subprocess.run(["cp", "-r", f"{work}/{game}.template", f"{work}/run"], check=True)
    start = time.perf_counter_ns()
    subprocess.run(["sh", "-c", f"cd {work}/run && exec {command} >/dev/null"], check=True)
    return (time.perf_counter_ns() - start) / 1e6

for _ in range(5):  # warm-up
    timed(program), timed(floor)
mine, base, ratios = [], [], []
for i in range(int(runs)):
    # Each pair runs back to back, the one that goes first taking turns.
    if i % 2:
        f = timed(floor); p = timed(program)
    else:
        p = timed(program); f = timed(floor)
    mine.append(p); base.append(f); ratios.append(p / f)
low, high = min(counts) / 1e6, max(counts) / 1e6
count = f"{high:.2f} M" if len(counts) == 1 else f"{low:.2f}-{high:.2f} M"
print(f"{name:22} {statistics.median(mine):6.2f} ms  {statistics.median(base):6.2f} ms  "
      f"{statistics.median(ratios):5.2f}  {count:>11} ({floor_count / 1e6:.2f} M)  "
      f"{rss / 1024:5.1f} MiB")
PY
}

m_inputs=(stock.dat dayfile.dat qrvuser.dat news.dat -- dayfile.dat stock.dat qrvuser.dat)
t_inputs=(TALLYGEN.CFG TALLYGEN.DAT stock.dat qrvuser.dat dayfile.dat -- TALLYGEN.DAT BULLETIN.TXT BULLETIN.ANS)

echo "pairs: $runs (each command started through sh, as a scheduler would); MIDNIGHT nights: $nights"
echo "program                  median    floor  ratio  instructions (floor)  peak memory"
bench "MIDNIGHT (sample)" s "$midnight" "$(floor_for ms s "$midnight" "${m_inputs[@]}")"
bench "MIDNIGHT (100 players)" m "$midnight" "$(floor_for mm m "$midnight" "${m_inputs[@]}")"
bench "TALLYGEN (sample)" s "$tallygen" "$(floor_for ts s "$tallygen" "${t_inputs[@]}")"
bench "TALLYGEN (300 players)" t "$tallygen" "$(floor_for tt t "$tallygen" "${t_inputs[@]}")"
