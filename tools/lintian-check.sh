#!/usr/bin/env bash
# lintian on one package, failing on an error; in a temporary folder of its
# own, since lintian leaves files there, which goes when it ends.
#   lintian-check.sh PACKAGE.deb
set -uo pipefail
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
TMPDIR=$own lintian --fail-on error "$1" 2>&1
