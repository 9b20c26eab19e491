#!/usr/bin/env bash
# Builds and runs every test: the debug build, the sanitizer build, the
# Windows builds under wine, then the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh test
for preset in dev asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done

echo "=== windows (mingw-w64 builds, tested under wine) ==="
bash tools/install-deps.sh windows
bash tools/windows-tests.sh

echo "=== fuzz (each target briefly) ==="
cmake --preset fuzz -DFUZZ_SECONDS="${FUZZ_SECONDS:-10}" >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz -j 3
