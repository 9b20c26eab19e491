#!/usr/bin/env bash
# Builds and runs every test: the debug build, then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh test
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
