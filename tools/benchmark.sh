#!/usr/bin/env bash
# Times MIDNIGHT (the update path) and TALLYGEN on the largest games they hold
# (100 and 300 players) against a floor program that only reads the same
# inputs and writes the same bytes durably. Prints the ratios and peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-200}

bash tools/install-deps.sh test
for tool in hyperfine /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    if [ "$(id -u)" -eq 0 ]; then
      apt-get install -y -qq hyperfine time >/dev/null
    else
      echo "Install hyperfine and time: sudo apt-get install -y hyperfine time" >&2
      exit 1
    fi
  fi
done
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench.XXXXXX")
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
mkdir -p "$work/m.out" "$work/t.out"
reset_m="rm -rf $work/m && cp -r $work/m.template $work/m"
reset_t="rm -rf $work/t && cp -r $work/t.template $work/t"

# The bytes each program writes, for the floor to write again.
eval "$reset_m"; (cd "$work/m" && "$root/build/release/midnight/MIDNIGHT")
cp "$work/m/stock.dat" "$work/m/qrvuser.dat" "$work/m/dayfile.dat" "$work/m.out/"
eval "$reset_t"; (cd "$work/t" && "$root/build/release/tallygen/TALLYGEN" >/dev/null)
cp "$work/t/TALLYGEN.DAT" "$work/t/BULLETIN.TXT" "$work/t/BULLETIN.ANS" "$work/t.out/"

m_floor="$work/floor stock.dat dayfile.dat qrvuser.dat news.dat -- dayfile.dat=$work/m.out/dayfile.dat stock.dat=$work/m.out/stock.dat qrvuser.dat=$work/m.out/qrvuser.dat"
t_floor="$work/floor TALLYGEN.CFG stock.dat qrvuser.dat dayfile.dat -- TALLYGEN.DAT=$work/t.out/TALLYGEN.DAT BULLETIN.TXT=$work/t.out/BULLETIN.TXT BULLETIN.ANS=$work/t.out/BULLETIN.ANS"

bench() {  # name reset program floor
  local name=$1 reset=$2 program=$3 floor=$4 dir=$5
  hyperfine -N --runs "$runs" --warmup 5 --prepare "sh -c '$reset'" --export-json "$work/$name.json" \
    --command-name "$name" "sh -c 'cd $dir && exec $program >/dev/null'" \
    --command-name "$name floor" "sh -c 'cd $dir && exec $floor'" >/dev/null
  python3 - "$work/$name.json" "$name" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
p, f = r[0]["mean"], r[1]["mean"]
print(f"{sys.argv[2]:9} {p*1000:8.2f} ms   floor {f*1000:8.2f} ms   ratio {p/f:5.2f}")
PY
  eval "$reset"
  local rss
  rss=$(cd "$dir" && /usr/bin/time -f %M $program 2>&1 >/dev/null | tail -n 1)
  echo "          peak resident memory ${rss} KiB"
}

echo "runs per command: $runs (each started through sh, as a scheduler would)"
bench MIDNIGHT "$reset_m" "$root/build/release/midnight/MIDNIGHT" "$m_floor" "$work/m"
bench TALLYGEN "$reset_t" "$root/build/release/tallygen/TALLYGEN" "$t_floor" "$work/t"
rm -rf "$work"
