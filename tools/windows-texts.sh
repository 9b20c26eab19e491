#!/usr/bin/env bash
# The texts of a Windows zip, with CR LF ends: README.TXT, the manual pages
# in their Windows words (groff's W register) as MIDNIGHT.TXT, TALLYGEN.TXT
# and FILES.TXT, README.md and NIGHTLY.CMD.
#   windows-texts.sh BINARY_DIR OUT_DIR ZIP_NAME PLATFORM
# BINARY_DIR is a configured Windows build (it holds the versioned pages).
set -euo pipefail
cd "$(dirname "$0")/.."
binary_dir=$1 out=$2 zip=$3 platform=$4
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p "$out"
crlf() { sed 's/\r$//; s/$/\r/'; }
sed "s/@VERSION@/$version/; s/@PLATFORM@/$platform/; s/@ZIP@/$zip/" \
  packaging/windows/README.TXT.in | crlf >"$out/README.TXT"
crlf <README.md >"$out/README.md"
crlf <packaging/windows/NIGHTLY.CMD >"$out/NIGHTLY.CMD"
for page in MIDNIGHT.6:MIDNIGHT TALLYGEN.6:TALLYGEN quorvane-files.5:FILES; do
  groff -rW1 -t -man -Tascii -P-cbou "$binary_dir/man/${page%%:*}" | crlf >"$out/${page##*:}.TXT"
done
