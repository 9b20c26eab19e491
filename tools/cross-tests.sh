#!/usr/bin/env bash
# Tests the programs of one ARM package on this amd64 machine, under qemu-user:
#   cross-tests.sh arm64|armhf|armv6
# armhf runs the 32-bit package's programs on an ARMv7 core, armv6 the same
# programs on the ARM1176 of the first Raspberry Pi and the Zero (an ARMv7-only
# instruction there stops the program with an illegal instruction).
# 1. The end-to-end tests (built for amd64) drive the cross-built programs:
#    each program path they run is a script that starts the program under qemu.
# 2. A week of nights of the sample game, and the nights that fail, run by the
#    cross-built programs and by the amd64 package's programs on the same
#    clock, must leave every file and every console line byte-identical, run
#    after run (tools/compare-nights.sh).
# The programs are those the packages hold, as they are shipped: linked
# statically, so the amd64 reference runs under qemu-user too, where the
# frozen clock reaches it.
#
# The clock: the tests freeze it with faketime's LD_PRELOAD library, which is
# built for amd64 and cannot load into an ARM program. It loads into qemu
# instead (an amd64 program), and qemu answers the program's clock calls from
# the frozen clock; qemu's -U keeps the library's name from the program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

arch=${1:-}
case "$arch" in
  arm64) package=arm64 qemu=(qemu-aarch64 -U LD_PRELOAD) ;;
  armhf) package=armhf qemu=(qemu-arm -cpu cortex-a7 -U LD_PRELOAD) ;;
  armv6) package=armhf qemu=(qemu-arm -cpu arm1176 -U LD_PRELOAD) ;;
  *)
    echo "usage: cross-tests.sh arm64|armhf|armv6" >&2
    exit 64
    ;;
esac
# shellcheck source=tools/frozen-clock.sh
. tools/frozen-clock.sh
faketime_library >/dev/null || exit 1

echo "--- $arch: the package's programs, and the amd64 package's as the reference"
# The programs tested are the ones the packages hold, stripped as shipped.
runner=$root/build/qemu-$arch
# The programs and the scripts that start them sit where every user can read
# them: one test runs them as another user, and a clone may lie in a folder
# only its owner can enter.
shared=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-cross.XXXXXX")
chmod 755 "$shared"
trap 'rm -rf "$shared"' EXIT
mkdir -p "$shared/packages" "$runner"
for a in "$package" amd64; do
  [ -d "$shared/packages/$a" ] || dpkg-deb -x "$(bash tools/build-package.sh "$a")" "$shared/packages/$a"
done
reference=$shared/reference

# The scripts the tests run in place of the programs.
mkdir -p "$shared/run" "$reference"
for program in MIDNIGHT TALLYGEN; do
  cat >"$shared/run/$program" <<EOF
#!/bin/sh
exec ${qemu[*]} "$shared/packages/$package/usr/games/$program" "\$@"
EOF
  cat >"$reference/$program" <<EOF
#!/bin/sh
exec qemu-x86_64 -U LD_PRELOAD "$shared/packages/amd64/usr/games/$program" "\$@"
EOF
  chmod +x "$shared/run/$program" "$reference/$program"
done
"$shared/run/MIDNIGHT" --version | grep -qx "MIDNIGHT [0-9.]*"

echo "--- $arch: end-to-end tests under qemu-user"
cmake -G Ninja -B "$runner" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
  -DQX_TEST_MIDNIGHT="$shared/run/MIDNIGHT" -DQX_TEST_TALLYGEN="$shared/run/TALLYGEN" >/dev/null
if ! cmake --build "$runner" --target program_tests root_run_tests >"$runner/build.log" 2>&1; then
  cat "$runner/build.log" >&2
  exit 1
fi
# Only the end-to-end tests are built here; the other suites show as NOT_BUILT.
ctest --test-dir "$runner" -E '_NOT_BUILT$|^Browser\.' -j "$(nproc)" --output-on-failure --no-tests=error

echo "--- $arch: a week of nights, byte for byte against amd64"
bash tools/compare-nights.sh --nights 7 --failing "$shared/run" "$reference"
