#!/usr/bin/env bash
# The Windows leg of the tests: both programs cross-built for x86-64 and x86
# with mingw-w64, their unit tests run under wine, and both programs run over
# many nights of the sample game beside the Linux build (tools/compare-nights.sh).
# Needs the packages of `install-deps.sh windows` and the Linux dev build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
nights=${WINDOWS_NIGHTS:-120}

[ -x build/dev/midnight/MIDNIGHT ] || {
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target MIDNIGHT TALLYGEN
}

# A wine prefix of its own, made once, and one wine server for every run:
# started here, outside any frozen clock, and ended at the end.
export WINEPREFIX=$root/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's server leaves a folder in the temporary folder: it goes in build/.
export TMPDIR=$root/build/wine-tmp
mkdir -p "$TMPDIR"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the wine prefix (once)"
  # Its status is not reliable on a first run; the prefix's registry is.
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || {
    echo "FAILED: wine could not make its prefix in $WINEPREFIX" >&2
    exit 1
  }
fi
wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# The first program also starts wine's services, which live on and would hold
# the output of whatever started them (a test, and ctest waiting on it) open.
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true

for arch in x64 i686; do
  echo "=== mingw-$arch ==="
  cmake --preset "mingw-$arch" -DBUILD_TESTING=ON >/dev/null
  cmake --build --preset "mingw-$arch"
  ctest --preset "mingw-$arch" -j "$(nproc)"
done
for arch in x64 i686; do
  for exe in MIDNIGHT TALLYGEN; do
    dlls=$(x86_64-w64-mingw32-objdump -p "build/mingw-$arch/${exe,,}/$exe.exe" | sed -n 's/.*DLL Name: //p')
    for dll in $dlls; do
      case "${dll,,}" in
        kernel32.dll | msvcrt.dll | shell32.dll) ;;
        *)
          echo "FAILED: $exe.exe ($arch) imports $dll, which Windows does not bring" >&2
          exit 1
          ;;
      esac
    done
  done
done

# Each program carries its version and a manifest that declares long paths.
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for arch in x64 i686; do
  for exe in MIDNIGHT TALLYGEN; do
    resources=$(x86_64-w64-mingw32-windres -i "build/mingw-$arch/${exe,,}/$exe.exe" -O rc)
    grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$resources" &&
      grep -q "longPathAware>true" <<<"$resources" || {
      echo "FAILED: $exe.exe ($arch) has no version $version or no long-path manifest" >&2
      exit 1
    }
  done
done

# The 32-bit programs again, with the test clock (see the nights below).
cmake --preset mingw-i686 -B build/mingw-i686-clock -DQX_TEST_CLOCK_HOOK=ON >/dev/null
cmake --build build/mingw-i686-clock --target MIDNIGHT TALLYGEN

echo "=== nights under wine ==="
# Scripts that start the Windows programs under wine, for the comparison of
# nights. The 64-bit programs get their clock from faketime, as the Linux ones
# do. The 32-bit wine loader hangs under the time library, so the 32-bit
# programs are the build with QX_TEST_CLOCK_HOOK, frozen through QX_TEST_CLOCK.
launchers=$(mktemp -d "$TMPDIR/quorvane-wine.XXXXXX")
trap 'rm -rf "$launchers"; wineserver -k >/dev/null 2>&1 || true' EXIT
mkdir "$launchers/x64" "$launchers/i686"
for exe in MIDNIGHT TALLYGEN; do
  cat >"$launchers/x64/$exe" <<EOF
#!/bin/sh
exec /usr/lib/wine/wine64 "$root/build/mingw-x64/${exe,,}/$exe.exe" "\$@"
EOF
  cat >"$launchers/i686/$exe" <<EOF
#!/bin/sh
exec env -u LD_PRELOAD QX_TEST_CLOCK="\$FAKETIME" /usr/lib/wine/wine \\
  "$root/build/mingw-i686-clock/${exe,,}/$exe.exe" "\$@"
EOF
  chmod +x "$launchers/x64/$exe" "$launchers/i686/$exe"
done
for arch in x64 i686; do
  bash tools/compare-nights.sh --nights "$nights" --failing "$launchers/$arch" "$root/build/dev"
done

echo "=== NIGHTLY.CMD under wine ==="
bash tools/nightly-cmd-test.sh "$root/build/mingw-x64"

echo "=== the zip's texts in Windows words ==="
# What has no Windows meaning, or a Windows word of its own, must not be in
# the zip's texts, nor a manual section reference: the zip has FILES.TXT, not
# quorvane-files(5).
texts=$(mktemp -d "$TMPDIR/quorvane-texts.XXXXXX")
trap 'rm -rf "$launchers" "$texts"; wineserver -k >/dev/null 2>&1 || true' EXIT
bash tools/windows-texts.sh build/mingw-x64 "$texts" quorvane-nightly-windows.zip "64-bit, x86-64"
linux_words='chmod|umask|owner|group|mount point|fifo|socket|block device|terminal|cron|crontab|'
linux_words+='systemd|symbolic link|/dev|linux|posix|inode|sudo|apt'
found=$(
  cd "$texts"
  grep -n -i -w -E "$linux_words" ./*.TXT
  grep -n -i -w mode ./*.TXT | grep -v -i -E 'text +mode'  # a transfer's text mode is everyone's
  grep -n -E '\([0-9]\)' ./*.TXT
) || true
if [ -n "$found" ]; then
  echo "FAILED: Linux words or manual sections in the zip's texts:" >&2
  echo "$found" >&2
  exit 1
fi
for page in MIDNIGHT TALLYGEN FILES; do
  head -n 1 "$texts/$page.TXT" | grep -q "^$page.TXT " ||
    { echo "FAILED: $page.TXT is not headed with its own name" >&2; exit 1; }
done
echo "no Linux word in README.TXT, MIDNIGHT.TXT, TALLYGEN.TXT, FILES.TXT"

echo "=== Windows habits ==="
# /? asks both programs for their usage; a name that starts with \ or / is
# looked for at the root of the current drive, and the failure names it.
cdrive=$WINEPREFIX/drive_c/quorvane-habits
rm -rf "$cdrive"
mkdir -p "$cdrive"
for exe in MIDNIGHT TALLYGEN; do
  status=0
  out=$(cd "$cdrive" && /usr/lib/wine/wine64 "$root/build/mingw-x64/${exe,,}/$exe.exe" '/?' </dev/null 2>&1) ||
    status=$?
  [ "$status" = 0 ] && grep -q "^usage: $exe" <<<"$out" ||
    { echo "FAILED: $exe /? gave status $status: $out" >&2; exit 1; }
done
status=0
out=$(/usr/lib/wine/wine64 cmd /c 'cd /d C:\quorvane-habits && '"$(printf 'Z:%s' "$(tr / '\\' <<<"$root/build/mingw-x64/tallygen/TALLYGEN.exe")")"' /x' \
  </dev/null 2>&1) || status=$?
rm -rf "$cdrive"
grep -qF 'TALLYGEN: /X: File not found (looked for in C:\;' <<<"$out" ||
  { echo "FAILED: TALLYGEN /x from C:\\ does not say it looked in C:\\: $out" >&2; exit 1; }
echo "MIDNIGHT /? and TALLYGEN /? show the usage; TALLYGEN /x names the folder it looked in"

echo "=== --check under wine ==="
# Both checks on a copy of the sample game: a clean one ends 0, one with a
# damaged stock line ends as a run would (65) naming the line; neither leaves
# a file, a lock file or a changed time behind.
game=$WINEPREFIX/drive_c/quorvane-check
rm -rf "$game"
mkdir -p "$game"
cp sample/* "$game/"
# A date long past, so the update is due whatever the machine's clock says.
sed -i '1s/.*/01-01-2000\r/' "$game/dayfile.dat"
state() { (cd "$game" && find . -printf '%p %s %m %T@ %C@\n' | sort && cat ./*); }
for exe in MIDNIGHT TALLYGEN; do
  before=$(state)
  status=0
  out=$(cd "$game" && /usr/lib/wine/wine64 "$root/build/mingw-x64/${exe,,}/$exe.exe" --check </dev/null 2>&1) ||
    status=$?
  [ "$status" = 0 ] && grep -q "^check: no problem found" <<<"$out" && [ "$(state)" = "$before" ] ||
    { echo "FAILED: $exe --check on the sample game gave status $status or changed it: $out" >&2; exit 1; }
done
sed -i '4s/.*/\r/' "$game/stock.dat"
for exe in MIDNIGHT TALLYGEN; do
  before=$(state)
  status=0
  out=$(cd "$game" && /usr/lib/wine/wine64 "$root/build/mingw-x64/${exe,,}/$exe.exe" --check </dev/null 2>&1) ||
    status=$?
  [ "$status" = 65 ] && [ "$(state)" = "$before" ] &&
    grep -q "^$exe: stock.dat: Input past end of file (line 4 is empty, where stock record 4 belongs)" <<<"$out" ||
    { echo "FAILED: $exe --check on a damaged stock.dat gave status $status or changed it: $out" >&2; exit 1; }
done
rm -rf "$game"
echo "MIDNIGHT --check and TALLYGEN --check list the damaged line, end as a run would and change nothing"

echo "=== kept nights and --restore under wine ==="
# A night keeps the three files it replaces in MIDNIGHT.BAK; --restore puts
# them back byte for byte and keeps the files it replaced as a set of its own.
game=$WINEPREFIX/drive_c/quorvane-kept
rm -rf "$game" "$game.before" "$game.after"
mkdir -p "$game"
cp sample/* "$game/"
sed -i '1s/.*/01-01-2000\r/' "$game/dayfile.dat"
midnight_exe=$root/build/mingw-x64/midnight/MIDNIGHT.exe
mkdir -p "$game.before" && cp "$game"/dayfile.dat "$game"/stock.dat "$game"/qrvuser.dat "$game.before/"
(cd "$game" && /usr/lib/wine/wine64 "$midnight_exe" </dev/null >/dev/null 2>&1) ||
  { echo "FAILED: MIDNIGHT.exe's night in $game" >&2; exit 1; }
kept=$(cd "$game/MIDNIGHT.BAK" && ls)
night=$(sed -n 's/^\([0-9]\{8\}\)\.stock\.dat$/\1/p' <<<"$kept")
[ "$(wc -l <<<"$kept")" = 3 ] && [ -n "$night" ] ||
  { echo "FAILED: MIDNIGHT.exe kept $kept, not one night" >&2; exit 1; }
mkdir -p "$game.after" && cp "$game"/dayfile.dat "$game"/stock.dat "$game"/qrvuser.dat "$game.after/"
for f in dayfile.dat stock.dat qrvuser.dat; do
  cmp -s "$game.before/$f" "$game/MIDNIGHT.BAK/$night.$f" ||
    { echo "FAILED: MIDNIGHT.BAK/$night.$f is not $f as it was before the night" >&2; exit 1; }
done
out=$(cd "$game" && /usr/lib/wine/wine64 "$midnight_exe" --restore "$night" </dev/null 2>&1) ||
  { echo "FAILED: MIDNIGHT.exe --restore $night: $out" >&2; exit 1; }
for f in dayfile.dat stock.dat qrvuser.dat; do
  cmp -s "$game.before/$f" "$game/$f" && cmp -s "$game.after/$f" "$game/MIDNIGHT.BAK/$night-2.$f" ||
    { echo "FAILED: --restore $night did not put $f back, or keep what it replaced: $out" >&2; exit 1; }
done
rm -rf "$game" "$game.before" "$game.after"
echo "MIDNIGHT.exe keeps the night it replaces and --restore puts it back, keeping what it replaced"
