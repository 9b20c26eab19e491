#!/usr/bin/env bash
# Checks the amd64 Debian package as a sysop would meet it:
#   check-package.sh dist/quorvane-nightly_VERSION_amd64.deb [REFERENCE_BUILD]
# its control data and lintian; then, as root, it installs the package with
# dpkg -i, runs a week of the sample game it ships from the installed
# programs (the first night byte for byte as the golden night, every run as
# the reference build's, build/dev by default), checks the manual
# pages and the systemd examples, removes the package with dpkg -r and checks
# that nothing of it is left; then installs it once more as a minimal Debian
# or Ubuntu image does, without /usr/share/doc, and runs the README's try-it
# lines. Not as root, or when the package is installed already (a board's own
# copy is never touched), it unpacks the package into a scratch folder and
# runs the night and the try-it lines from there.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/frozen-clock.sh
. tools/frozen-clock.sh

deb=${1:-}
reference=${2:-build/dev}
if [ ! -f "$deb" ]; then
  echo "usage: check-package.sh PACKAGE.deb [REFERENCE_BUILD]" >&2
  exit 64
fi
[ -x "$reference/midnight/MIDNIGHT" ] || [ "$reference" != build/dev ] || {
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target MIDNIGHT TALLYGEN
}
fail() {
  echo "check-package.sh: $*" >&2
  exit 1
}
field() { dpkg-deb -f "$deb" "$1"; }

package=$(field Package)
version=$(field Version)
echo "--- $package $version: control data"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is $(field Architecture), not amd64"
[ "$(field Section)" = games ] || fail "Section is $(field Section), not games"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
[ -z "$depends" ] || fail "Depends is '$depends': the programs are linked statically"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The programs need no library and no loader: they run on any Linux of their
# architecture, Debian 11 and Ubuntu 20.04 included.
dpkg-deb -x "$deb" "$scratch/unpacked"
for program in MIDNIGHT TALLYGEN; do
  dynamic=$(readelf -d "$scratch/unpacked/usr/games/$program" 2>&1 | grep -c NEEDED || true)
  interpreter=$(readelf -l "$scratch/unpacked/usr/games/$program" | grep -c "program interpreter" || true)
  [ "$dynamic" = 0 ] && [ "$interpreter" = 0 ] ||
    fail "$program needs a library or a loader: it is not linked statically"
done
echo "Depends: none (both programs are linked statically)"

echo "--- lintian"
status=0
report=$(bash tools/lintian-check.sh "$deb") || status=$?
grep -v "running with root privileges" <<<"$report" || true
[ "$status" = 0 ] || fail "lintian finds errors"

installed=no
if [ "$(id -u)" = 0 ] && ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
  echo "--- dpkg -i"
  dpkg -i "$deb" >/dev/null
  installed=yes
  prefix=
else
  echo "--- not root, or $package is installed already: the night runs from the unpacked package"
  prefix=$scratch/unpacked
fi
removed=no
# A failure below still removes what this script installed.
trap '[ "$installed" = yes ] && [ "$removed" = no ] && dpkg -r "$package" >/dev/null; rm -rf "$scratch"; clear_faketime_state' EXIT

games=$prefix/usr/games
doc=$prefix/usr/share/doc/$package
sample=$prefix/usr/share/games/$package/sample
[ "$("$games/MIDNIGHT" --version)" = "MIDNIGHT $version" ] || fail "MIDNIGHT --version is not $version"
[ "$("$games/TALLYGEN" --version)" = "TALLYGEN $version" ] || fail "TALLYGEN --version is not $version"

echo "--- a week of the sample game it ships, from $games, beside $reference"
# Linked statically, the programs run under qemu-user for the frozen clock
# to reach them (the time library loads into qemu).
mkdir "$scratch/run"
for program in MIDNIGHT TALLYGEN; do
  printf '#!/bin/sh\nexec qemu-x86_64 -U LD_PRELOAD "%s" "$@"\n' "$games/$program" >"$scratch/run/$program"
  chmod +x "$scratch/run/$program"
done
bash tools/compare-nights.sh --nights 7 --failing --game "$sample" "$scratch/run" "$reference"

echo "--- manual pages and examples"
for page in MIDNIGHT TALLYGEN; do
  gz=$prefix/usr/share/man/man6/$page.6.gz
  [ "$(zcat "$gz" | grep -m 1 '^\.TH ' | cut -d ' ' -f 1-3)" = ".TH $page 6" ] || fail "$gz is not section 6"
  warnings=$(zcat "$gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$gz: $warnings"
done
gz=$prefix/usr/share/man/man5/quorvane-files.5.gz
[ "$(zcat "$gz" | grep -m 1 '^\.TH ' | cut -d ' ' -f 1-3)" = ".TH QUORVANE-FILES 5" ] || fail "$gz is not section 5"
warnings=$(zcat "$gz" | LC_ALL=C.UTF-8 groff -t -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "$gz: $warnings"
if [ "$installed" = yes ]; then
  [ "$(man -w 6 MIDNIGHT)" = /usr/share/man/man6/MIDNIGHT.6.gz ] || fail "man does not find MIDNIGHT(6)"
  [ "$(man -w 5 quorvane-files)" = /usr/share/man/man5/quorvane-files.5.gz ] ||
    fail "man does not find quorvane-files(5)"
fi
# The README shows the examples as the package holds them.
while IFS= read -r line; do
  grep -qxF "    $line" README.md || fail "README.md does not show the cron line $line"
done < <(grep -v '^#' "$doc/examples/crontab")
units=$doc/examples/systemd
readme_block() {  # the lines README.md shows under "    # /etc/systemd/system/NAME"
  awk -v head="    # /etc/systemd/system/$1" '
    $0 == head { on = 1; next }
    on && /^    / { sub(/^    /, ""); print; next }
    on && /^$/ { next }
    on { exit }' README.md
}
for unit in quorvane-nightly.service quorvane-nightly.timer; do
  if ! diff <(readme_block "$unit") <(grep -v '^#' "$units/$unit" | grep -v '^$'); then
    fail "README.md shows another $unit than the package holds"
  fi
done
grep -q "^ExecStart=.*/usr/games/MIDNIGHT; .*/usr/games/TALLYGEN" "$units/quorvane-nightly.service" ||
  fail "the service does not run /usr/games/MIDNIGHT, then /usr/games/TALLYGEN"
if [ "$installed" = yes ] && command -v systemd-analyze >/dev/null; then
  # Checks the syntax, the commands (they must be the installed programs)
  # and the manual pages the units name.
  systemd-analyze verify "$units/quorvane-nightly.timer" "$units/quorvane-nightly.service"
  echo "systemd-analyze verify: the service and the timer are sound"
fi
if command -v systemd-analyze >/dev/null; then
  # The service is hardened as a packaged daemon is: exposure 2.0 or less.
  exposure=$(cd "$units" && systemd-analyze security --offline=yes quorvane-nightly.service 2>&1 |
    sed -n 's/.*Overall exposure level for quorvane-nightly.service: \([0-9.]*\).*/\1/p')
  [ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level"
  awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "the service's exposure is $exposure, over 2.0"
  echo "systemd-analyze security: exposure $exposure"
fi

if [ "$installed" = yes ]; then
  echo "--- dpkg -r"
  files=$(dpkg -L "$package")
  dpkg -r "$package" >/dev/null
  removed=yes
  if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
    fail "$package is still installed"
  fi
  left=$(while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then echo "$path"; fi
    if [ -d "$path" ] && [[ "$path" == *"/$package"* ]]; then echo "$path"; fi
  done <<<"$files")
  [ -z "$left" ] || fail "dpkg -r left: $left"
  echo "removed: none of its $(wc -l <<<"$files") paths is left"
fi
# The README's try-it lines, run as a sysop pastes them (in a scratch folder
# of their own), on the package installed as a minimal image installs it:
# dpkg leaves out /usr/share/doc there, so the sample must not be in it.
try_it() {  # try_it ROOT: the lines with /usr under ROOT
  local lines
  lines=$(awk '/^Try it on a copy of the sample game:$/ { on = 1; next }
    on && /^    / { sub(/^    /, ""); print; seen = 1; next }
    on && seen { exit }' README.md)
  [ -n "$lines" ] || fail "README.md has no try-it lines"
  grep -q "/usr/share/games/$package/sample" <<<"$lines" || fail "README.md's try-it lines copy no sample from /usr/share/games/$package"
  lines=${lines//\/tmp\/quorvane-try/$scratch\/try}
  lines=${lines//\/usr\//$1\/usr\/}
  (set -e; eval "$lines") >"$scratch/try.out" 2>&1 || { cat "$scratch/try.out" >&2; fail "the README's try-it lines fail"; }
  [ -s "$scratch/try/BULLETIN.TXT" ] && [ -s "$scratch/try/BULLETIN.ANS" ] ||
    fail "the README's try-it lines write no bulletins"
  rm -rf "$scratch/try"
}
echo "--- the README's try-it lines without /usr/share/doc"
if [ "$installed" = yes ]; then
  dpkg -i --path-exclude='/usr/share/doc/*' "$deb" >/dev/null
  removed=no
  [ ! -e "/usr/share/doc/$package" ] || [ -z "$(ls -A "/usr/share/doc/$package")" ] ||
    fail "--path-exclude=/usr/share/doc/* left files in /usr/share/doc/$package"
  try_it ""
  dpkg -r "$package" >/dev/null
  removed=yes
else
  mkdir "$scratch/minimal"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$scratch/minimal" --exclude='./usr/share/doc/*'
  try_it "$scratch/minimal"
fi
echo "the sample is in /usr/share/games/$package; the try-it lines write both bulletins"
echo "$package $version: the package checks out"
