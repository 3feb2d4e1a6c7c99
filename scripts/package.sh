#!/bin/sh
# Installs what is missing, builds, and makes the Debian package with CPack.
# Prints the path of the .deb.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTOLO_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh" package
"$root/scripts/build.sh"
cd "$build"
rm -f vantolo_*.deb
cpack -G DEB
ls "$build"/vantolo_*.deb
