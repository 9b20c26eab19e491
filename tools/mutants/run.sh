#!/usr/bin/env bash
# A round of hand-made faults: applies each patch of tools/mutants to a scratch
# copy of the tree, builds the dev preset, runs the dev suite, and says whether
# the suite caught the fault (killed) or not (survived). Run by hand, never by
# the test command; it counts faults caught, not tests.
#
#   tools/mutants/run.sh                 every patch
#   tools/mutants/run.sh NAME.patch ...  only those
#
# A patch that no longer applies, or whose tree does not build, is no fault and
# is reported apart. Faults argued equivalent (no run of the programs can tell
# them from the code) are listed with the reason in tools/mutants/equivalent.txt
# and left out of the rate. A suite that fails is run again on its failed tests
# alone, so that a test that fails only under load is not taken for a catch.
# The suite is run one fault at a time: the root-run tests make fixed users.
set -u

here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
scratch=${MUTANT_SCRATCH:-${TMPDIR:-/tmp}/qx-mutants}
jobs=${MUTANT_JOBS:-$(nproc)}
# No test of the suite takes more than a few seconds: one that waits longer
# hangs on the fault, which counts as caught.
timeout=${MUTANT_TIMEOUT:-60}

if [ $# -gt 0 ]; then
  patches=()
  for p in "$@"; do patches+=("$here/$(basename "$p")"); done
else
  patches=("$here"/*.patch)
fi

# The scratch copy: the tree as it is now, committed or not, with its own build.
mkdir -p "$scratch"
(cd "$tree" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) |
  tar -xf - -C "$scratch"
cd "$scratch" || exit 2
if ! { cmake --preset dev >/dev/null && cmake --build --preset dev >/dev/null; }; then
  echo "the unchanged tree does not build in $scratch" >&2
  exit 2
fi
if ! ctest --preset dev -j "$jobs" --timeout "$timeout" >/dev/null 2>&1 &&
  ! ctest --preset dev -j 1 --timeout "$timeout" --rerun-failed >/dev/null 2>&1; then
  echo "the unchanged tree fails its own suite; no fault can be judged" >&2
  exit 2
fi

equivalent_reason() {
  [ -f "$here/equivalent.txt" ] || return 1
  awk -v n="$1" -F': ' '$1 == n { sub(/^[^:]*: /, ""); print; found = 1 } END { exit !found }' \
    "$here/equivalent.txt"
}

killed=0 survived=0 equivalent=0 unapplied=0 unbuilt=0
survivors=()
for patch in "${patches[@]}"; do
  name=$(basename "$patch" .patch)
  if ! patch -p1 --dry-run --silent <"$patch" >/dev/null 2>&1; then
    echo "does-not-apply  $name"
    unapplied=$((unapplied + 1))
    continue
  fi
  patch -p1 --silent <"$patch" >/dev/null
  if ! cmake --build --preset dev >"$scratch/.mutant-build.log" 2>&1; then
    echo "does-not-build  $name"
    unbuilt=$((unbuilt + 1))
  elif ctest --preset dev -j "$jobs" --timeout "$timeout" >"$scratch/.mutant-test.log" 2>&1; then
    if why=$(equivalent_reason "$name"); then
      echo "equivalent      $name ($why)"
      equivalent=$((equivalent + 1))
    else
      echo "survived        $name"
      survived=$((survived + 1))
      survivors+=("$name")
    fi
  else
    failed=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$scratch/.mutant-test.log" |
      head -3 | paste -sd' ' -)
    if ctest --preset dev -j 1 --timeout "$timeout" --rerun-failed >/dev/null 2>&1; then
      echo "survived        $name (only a flaky failure: $failed)"
      survived=$((survived + 1))
      survivors+=("$name")
    else
      echo "killed          $name ($failed)"
      killed=$((killed + 1))
    fi
  fi
  patch -p1 -R --silent <"$patch" >/dev/null
done
# Leave the copy's build as the unchanged tree's.
cmake --build --preset dev >/dev/null 2>&1

judged=$((killed + survived))
echo
echo "faults: $((judged + equivalent)) (killed $killed, survived $survived, equivalent $equivalent)"
[ "$unapplied" -gt 0 ] && echo "patches that no longer apply: $unapplied"
[ "$unbuilt" -gt 0 ] && echo "patches whose tree does not build (no fault): $unbuilt"
if [ "$judged" -gt 0 ]; then
  echo "killed of the non-equivalent faults: $killed of $judged, $((100 * killed / judged)) %"
fi
[ ${#survivors[@]} -gt 0 ] && printf 'survived: %s\n' "${survivors[@]}"
exit 0
