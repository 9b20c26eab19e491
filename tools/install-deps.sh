#!/usr/bin/env bash
# Installs the Debian packages a task needs, when missing:
#   install-deps.sh demo      compiler, CMake and Ninja: enough to build the programs
#   install-deps.sh test      the demo's, and what the tests and the fuzz targets use, the
#                             browser test's Chromium among them (default)
#   install-deps.sh pictures  the demo's, faketime, ansilove and chromium, for the README's pictures
#   install-deps.sh release   the test's, the ARM and Windows cross compilers, qemu-user,
#                             lintian and zip: the release files and their tests
#   install-deps.sh windows   the demo's, faketime, mingw-w64, wine (64-bit and, with the
#                             i386 architecture added, 32-bit) and groff for the zip's
#                             texts, for the Windows leg
# As root it installs them; otherwise it names the command to run.
set -euo pipefail

build=(cmake ninja-build g++)
case "${1:-test}" in
  demo) packages=("${build[@]}") ;;
  test)
    packages=("${build[@]}" pkg-config libgtest-dev libvterm-dev faketime clang libclang-rt-dev
      python3 chromium strace fusefat exfat-fuse exfatprogs dosfstools e2fsprogs passwd util-linux)
    ;;
  pictures) packages=("${build[@]}" faketime ansilove chromium) ;;
  release)
    packages=("${build[@]}" pkg-config libgtest-dev libvterm-dev faketime
      g++-aarch64-linux-gnu g++-arm-linux-gnueabi qemu-user
      g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
      dpkg-dev lintian zip groff-base)
    ;;
  windows)
    packages=("${build[@]}" faketime g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
      wine wine64 wine32:i386 groff-base)
    ;;
  *)
    echo "usage: install-deps.sh [demo|test|pictures|release|windows]" >&2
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
  arch=""
  [[ " ${missing[*]} " == *":i386 "* ]] && arch="sudo dpkg --add-architecture i386 && "
  echo "Install them with:  ${arch}sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The 32-bit wine is an i386 package.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
# Another apt (an unattended upgrade) may hold the lock a while: wait for it.
# apt's own words are shown when it fails.
wait_lock=(-o DPkg::Lock::Timeout=600)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! apt-get "${wait_lock[@]}" update -qq >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps.sh: apt-get update failed" >&2
  exit 1
fi
if ! apt-get "${wait_lock[@]}" install -y -qq "${missing[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps.sh: installing ${missing[*]} failed" >&2
  exit 1
fi
