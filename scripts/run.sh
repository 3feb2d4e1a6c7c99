#!/bin/sh
# Installs what is missing, builds the program (no tests, no benchmarks) and
# starts it.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Vantolo needs a graphical desktop: no DISPLAY or WAYLAND_DISPLAY is set." >&2
    exit 1
fi
"$root/scripts/deps.sh" run
"$root/scripts/build.sh" --program
if [ "$(id -u)" -eq 0 ]; then
    # Chromium refuses its sandbox as root.
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "${VANTOLO_BUILD_DIR:-$root/build}/app/vantolo" "$@"
