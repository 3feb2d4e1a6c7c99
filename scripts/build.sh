#!/bin/sh
# Configures and builds into build/ (or $VANTOLO_BUILD_DIR).
# Usage: scripts/build.sh [--program] [cmake options...]
#   --program  only the program (vantolo, its browser pane and vantolo-get),
#              without tests or benchmarks
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTOLO_BUILD_DIR:-$root/build}"
if [ "${1:-}" = "--program" ]; then
    shift
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=OFF -DVANTOLO_BUILD_BENCH=OFF "$@"
    cmake --build "$build" --parallel "$(nproc)" --target vantolo vantolo-get
else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=ON -DVANTOLO_BUILD_BENCH=ON "$@"
    cmake --build "$build" --parallel "$(nproc)"
fi
