#!/bin/sh
# Makes the Windows program on Debian 12 and tests it under Wine: installs
# what is missing, builds the Windows libraries from Debian's source packages
# (or takes them from their cache, outside the clone), cross-builds
# vantolo.exe and vantolo-get.exe with MinGW-w64, makes
# Vantolo-VERSION-win64.zip and the installer Vantolo-VERSION-setup.exe, then
# runs the Windows tests and the installer's smoke test under Wine and Xvfb.
# Usage: scripts/windows.sh [--no-tests]
# Output in build-windows/ (or $VANTOLO_WINDOWS_BUILD_DIR).
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTOLO_WINDOWS_BUILD_DIR:-$root/build-windows}"
tests=yes
[ "${1:-}" = "--no-tests" ] && tests=no

started=$(date +%s)
say() { echo "windows.sh: $* ($(( $(date +%s) - started )) s)" >&2; }

# The Windows libraries and every Debian package the Windows build needs.
prefix="$("$root/scripts/windows/libs.sh" | tail -n 1)"
[ -d "$prefix" ] || { echo "windows.sh: no Windows libraries in '$prefix'" >&2; exit 1; }
say "Windows libraries in $prefix"

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW64Toolchain.cmake" \
    -DVANTOLO_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=ON -DVANTOLO_BUILD_BENCH=OFF >&2
cmake --build "$build" --parallel "$(nproc)" >&2
say "built"

# The installed folder, as the zip and the installer carry it.
version="$(sed -n 's/^project(Vantolo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
stage="$build/stage/Vantolo"
rm -rf "$build/stage"
cmake --install "$build" --prefix "$stage" --strip >&2
# The DLLs installed as files keep their symbols otherwise (MinGW's C++
# library alone is 23 MB with them, 2 MB without).
find "$stage" -iname '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
"$root/scripts/windows/check-dlls.sh" "$stage" >&2

zip="$build/Vantolo-$version-win64.zip"
rm -f "$zip"
(cd "$build/stage" && cmake -E tar cf "$zip" --format=zip Vantolo)

# The uninstaller removes what the installer put there and nothing else.
list="$build/uninstall-files.nsh"
(cd "$stage" && find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|^|  Delete "$INSTDIR\\|; s|$|"|') >"$list"
(cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|  RMDir "$INSTDIR\\|; s|$|"|') >>"$list"
setup="$build/Vantolo-$version-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DUNINSTALL_LIST="$list" -DOUTFILE="$setup" \
    "$root/packaging/windows/vantolo.nsi" >&2
say "made $zip and $setup"

if [ "$tests" = yes ]; then
    "$root/scripts/windows/test.sh" "$build" "$setup"
    say "Windows tests passed"
fi
ls "$zip" "$setup"
