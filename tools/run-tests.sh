#!/usr/bin/env bash
# Builds and runs every test: the debug build, the sanitizer build, the fuzz
# targets briefly, the Windows builds under wine, then the release files.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh test
bash tools/check-layers.sh
# A process killed while the time library opened its semaphore leaves the C
# library's half-made one (sem.XXXXXX) in /dev/shm: those the run made are
# removed at the end, so the run leaves /dev/shm as it found it.
shm_before=$(ls /dev/shm 2>/dev/null || true)
leave_shm_as_found() {
  local name
  for name in $(ls /dev/shm 2>/dev/null || true); do
    [[ "$name" =~ ^sem\.[A-Za-z0-9]{6}$ ]] || continue
    grep -qxF "$name" <<<"$shm_before" || rm -f "/dev/shm/$name"
  done
}
trap leave_shm_as_found EXIT
for preset in dev asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done

echo "=== fuzz (each target briefly) ==="
cmake --preset fuzz -DFUZZ_SECONDS="${FUZZ_SECONDS:-10}" >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz -j 3

echo "=== windows (mingw-w64 builds, tested under wine) ==="
bash tools/install-deps.sh windows
bash tools/windows-tests.sh

# ---- release leg -------------------------------------------------------------
# The ARM packages' programs under qemu-user (the 32-bit one on an ARMv7 and
# an ARMv6 core): the end-to-end tests, and a week of nights byte for byte
# against amd64. Then every release file (tools/release.sh)
# and the amd64 package installed, run and removed (tools/check-package.sh).
echo "=== release: arm64 and armhf under qemu-user, the release files, the amd64 package ==="
bash tools/install-deps.sh release
for arch in arm64 armhf armv6; do
  bash tools/cross-tests.sh "$arch"
done
bash tools/release.sh
# The zips are the same made again on their own: nothing built before (the
# Windows leg's builds) reaches what a release ships.
QX_DIST=build/dist-again bash tools/release.sh --windows-only >/dev/null
for zip in dist/*.zip; do
  cmp "$zip" "build/dist-again/${zip##*/}" || { echo "${zip##*/} is not reproducible" >&2; exit 1; }
done
echo "the Windows zips are the same when made again alone"
bash tools/check-package.sh dist/quorvane-nightly_*_amd64.deb
# ---- end of the release leg --------------------------------------------------
