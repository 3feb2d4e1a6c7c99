#!/bin/sh
# Installs what is missing, builds, and runs every test under Xvfb.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTOLO_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh" test
"$root/scripts/build.sh"
cd "$build"
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 "$@"
