#!/usr/bin/env bash
# Makes every release file into dist/, with their checksums in SHA256SUMS:
#   quorvane-nightly_VERSION_amd64.deb, _arm64.deb, _armhf.deb   Debian packages
#   quorvane-nightly-VERSION-linux-x86_64.tar.gz, -aarch64, -arm   for any other Linux
#   quorvane-nightly-VERSION-windows-x86_64.zip, -windows-i686.zip
#   bash tools/release.sh [--skip-windows | --windows-only]
# The Windows zips are built with the CMake presets mingw-x64 and mingw-i686;
# without them the release stops before building anything, unless
# --skip-windows asks for the Debian packages alone. --windows-only makes the
# zips alone. QX_DIST names another folder than dist/ for the files.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

windows=yes
debs=yes
case "${1:-}" in
  "") ;;
  --skip-windows) windows=no ;;
  --windows-only) debs=no ;;
  *)
    echo "usage: release.sh [--skip-windows | --windows-only]" >&2
    exit 64
    ;;
esac
dist=${QX_DIST:-dist}
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
bash tools/install-deps.sh release

if [ "$windows" = yes ]; then
  presets=$(cmake --list-presets 2>/dev/null)
  for preset in mingw-x64 mingw-i686; do
    if ! grep -q "\"$preset\"" <<<"$presets"; then
      echo "release.sh: CMakePresets.json has no preset $preset, which builds the Windows programs;" >&2
      echo "the Windows zips cannot be made. bash tools/release.sh --skip-windows makes the Debian packages alone." >&2
      exit 1
    fi
  done
fi

# Every date in the release files is the last commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
  export SOURCE_DATE_EPOCH
fi

rm -rf "$dist"
mkdir -p "$dist"
for arch in amd64 arm64 armhf; do
  [ "$debs" = yes ] || break
  echo "=== Debian package, $arch"
  deb=$(bash tools/build-package.sh "$arch" | tail -n 1)
  status=0
  report=$(bash tools/lintian-check.sh "$deb") || status=$?
  grep -v "running with root privileges" <<<"$report" || true
  if [ "$status" != 0 ]; then
    echo "release.sh: lintian finds errors in $deb" >&2
    exit 1
  fi
  cp "$deb" "$dist/"
  # The same programs, manual pages and examples as a portable archive for
  # any other Linux of the architecture (the programs are linked statically).
  case "$arch" in
    amd64) name=x86_64 ;;
    arm64) name=aarch64 ;;
    armhf) name=arm ;;  # ARMv6 and ARMv7 alike
  esac
  stage=$(mktemp -d)
  dpkg-deb -x "$deb" "$stage/unpacked"
  top=$stage/quorvane-nightly-$(dpkg-deb -f "$deb" Version)-linux-$name
  mkdir -p "$top/bin" "$top/man/man5" "$top/man/man6"
  cp "$stage/unpacked/usr/games/MIDNIGHT" "$stage/unpacked/usr/games/TALLYGEN" "$top/bin/"
  gzip -dc "$stage/unpacked/usr/share/man/man6/MIDNIGHT.6.gz" >"$top/man/man6/MIDNIGHT.6"
  gzip -dc "$stage/unpacked/usr/share/man/man6/TALLYGEN.6.gz" >"$top/man/man6/TALLYGEN.6"
  gzip -dc "$stage/unpacked/usr/share/man/man5/quorvane-files.5.gz" >"$top/man/man5/quorvane-files.5"
  cp -r "$stage/unpacked/usr/share/doc/quorvane-nightly/examples" "$top/examples"
  cp -r "$stage/unpacked/usr/share/games/quorvane-nightly/sample" "$top/sample"
  cp README.md "$top/"
  for program in MIDNIGHT TALLYGEN; do
    cmp -s "$top/bin/$program" "$stage/unpacked/usr/games/$program" ||
      { echo "release.sh: the archive's $program is not the package's" >&2; exit 1; }
  done
  (cd "$stage" && tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    -cf - "${top##*/}" | gzip -9n >"$dist/${top##*/}.tar.gz")
  rm -rf "$stage"
done
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# One Windows zip: the programs, the README and manual pages as text, the
# sample game and a night's run for the Task Scheduler, all with CR LF ends.
windows_zip() {  # windows_zip PRESET PLATFORM NAME OBJDUMP-FORMAT
  local preset=$1 platform=$2 name=$3 format=$4
  echo "=== Windows zip, $platform"
  # A build of its own, from nothing: the programs a release ships are the
  # same whatever was built before (their headers carry SOURCE_DATE_EPOCH).
  local binary_dir=build/release-$preset stage
  rm -rf "$binary_dir"
  cmake --preset "$preset" -B "$binary_dir" >/dev/null
  cmake --build "$binary_dir" >/dev/null
  stage=$(mktemp -d)
  local top=$stage/quorvane-nightly-$version-windows-$name
  mkdir -p "$top/SAMPLE"
  for program in MIDNIGHT TALLYGEN; do
    local found
    found=$(find "$binary_dir" -name "$program.exe" -not -path "*/CMakeFiles/*")
    if [ "$(wc -l <<<"$found")" != 1 ] || [ -z "$found" ]; then
      echo "release.sh: expected one $program.exe in $binary_dir, found: ${found:-none}" >&2
      exit 1
    fi
    if ! objdump -f "$found" | grep -q "file format $format"; then
      echo "release.sh: $found is not a $format program" >&2
      exit 1
    fi
    # A Windows machine has its own system libraries, not MinGW's runtime.
    local runtime
    runtime=$(objdump -p "$found" | sed -n 's/^\tDLL Name: //p' | grep -i '^lib' || true)
    if [ -n "$runtime" ]; then
      echo "release.sh: $found needs $runtime, which Windows does not have; link it in" >&2
      exit 1
    fi
    # The MinGW runtime's debug sections are most of the file and of no use
    # to a sysop.
    "$name-w64-mingw32-strip" -o "$top/$program.exe" "$found"
  done
  bash tools/windows-texts.sh "$binary_dir" "$top" "${top##*/}.zip" "$platform"
  cp sample/* "$top/SAMPLE/"
  find "$top" -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$stage" && find "${top##*/}" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$dist/${top##*/}.zip")
  rm -rf "$stage"
}
if [ "$windows" = yes ]; then
  windows_zip mingw-x64 "64-bit, x86-64" x86_64 pei-x86-64
  windows_zip mingw-i686 "32-bit, x86" i686 pei-i386
else
  echo "=== Windows zips skipped (--skip-windows)"
fi

(cd "$dist" && shopt -s nullglob && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
echo "=== $dist (version $version)"
(cd "$dist" && ls -l && cat SHA256SUMS)
