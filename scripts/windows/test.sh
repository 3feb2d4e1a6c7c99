#!/bin/sh
# Runs the Windows build's tests under Wine and Xvfb, then the installer's
# smoke test (scripts/windows/smoke.sh).
# Usage: scripts/windows/test.sh BUILD_DIR SETUP_EXE
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
setup="$2"

export WINEPREFIX="$build/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # A new prefix: Wine makes its registry and its C: drive once.
    xvfb-run -a "$wine" wineboot -i >/dev/null 2>&1
    wineserver -w
fi

cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600
wineserver -w

"$root/scripts/windows/smoke.sh" "$build" "$setup"
