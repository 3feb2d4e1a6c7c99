#!/bin/sh
# Installs what is missing, builds, and runs every test: the Linux build's
# under Xvfb, then the Windows build's under Wine (scripts/windows.sh, which
# also makes the Windows zip and installer and tries the installer).
# Arguments go to the Linux run's ctest. VANTOLO_SKIP_WINDOWS=1 leaves the
# Windows build out.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTOLO_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh" test
"$root/scripts/build.sh"
(cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 "$@")
if [ "${VANTOLO_SKIP_WINDOWS:-}" != 1 ]; then
    VANTOLO_BUILD_DIR="$build" "$root/scripts/windows.sh"
fi
