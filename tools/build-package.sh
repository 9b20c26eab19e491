#!/usr/bin/env bash
# Builds the two programs as the Debian package of one architecture holds them
# and makes that package, in build/deb-ARCH:
#   build-package.sh amd64|arm64|armhf
# arm64 and armhf are cross-built with Debian's cross compilers (armhf with the
# armel one, so that its programs run on ARMv6 too). Every package's programs
# are linked statically: they run on any Linux of their architecture. Each build
# takes Debian's build flags for its architecture (hardening; the source
# folder's path kept out of the programs). QX_PACKAGE_MAINTAINER="Name <address>"
# in the environment sets the package's Maintainer field.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case "$arch" in
  amd64) toolchain=() ;;
  arm64) toolchain=(--toolchain cmake/toolchains/aarch64-linux-gnu.cmake) ;;
  armhf) toolchain=(--toolchain cmake/toolchains/arm-linux-gnueabi.cmake) ;;
  *)
    echo "usage: build-package.sh amd64|arm64|armhf" >&2
    exit 64
    ;;
esac

# The package's dates (changelog, file times) are the last commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { DEB_HOST_ARCH=$arch dpkg-buildflags --get "$1"; }
build=build/deb-$arch
[ -f "$build/CMakeCache.txt" ] && toolchain=()  # kept in the build's cache
cmake -G Ninja -B "$build" "${toolchain[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr -DQX_STATIC_PROGRAMS=ON \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" \
  ${QX_PACKAGE_MAINTAINER:+"-DQX_PACKAGE_MAINTAINER=$QX_PACKAGE_MAINTAINER"} >/dev/null
# Quiet unless it fails; the one line printed is the package's path.
if ! cmake --build "$build" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/*.deb
