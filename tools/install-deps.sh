#!/usr/bin/env bash
# Installs the Debian packages a task needs, when missing:
#   install-deps.sh demo      compiler, CMake and Ninja: enough to build the programs
#   install-deps.sh test      the demo's, and what the tests and the fuzz targets use (default)
#   install-deps.sh pictures  the demo's, faketime and ansilove, for the README's pictures
#   install-deps.sh release   the test's, the ARM and Windows cross compilers, qemu-user,
#                             lintian and zip: the release files and their tests
# As root it installs them; otherwise it names the command to run.
set -euo pipefail

build=(cmake ninja-build g++)
case "${1:-test}" in
  demo) packages=("${build[@]}") ;;
  test) packages=("${build[@]}" pkg-config libgtest-dev libvterm-dev faketime clang libclang-rt-dev) ;;
  pictures) packages=("${build[@]}" faketime ansilove) ;;
  release)
    packages=("${build[@]}" pkg-config libgtest-dev libvterm-dev faketime
      g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
      g++-mingw-w64-x86-64 g++-mingw-w64-i686
      dpkg-dev lintian zip groff-base)
    ;;
  *)
    echo "usage: install-deps.sh [demo|test|pictures|release]" >&2
    exit 64
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
