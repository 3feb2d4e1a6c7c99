#!/bin/sh
# Checks the files an install puts into the prefix, and that they agree with
# each other (binary name, icon name, desktop id, release version).
# Usage: check_layout.sh <prefix> <build dir> <source dir> <app id> <version>
set -eu
prefix="$1"
build="$2"
source="$3"
id="$4"
version="$5"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

binary="$prefix/bin/vantolo"
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
icons="$prefix/share/icons/hicolor"

[ -x "$binary" ] || fail "no executable $binary"
[ -f "$desktop" ] || fail "no desktop entry $desktop"
[ -f "$metainfo" ] || fail "no metainfo $metainfo"
[ -f "$prefix/share/doc/vantolo/copyright" ] || fail "no copyright file"

# The scalable icon must be the application icon itself.
cmp -s "$icons/scalable/apps/$id.svg" "$source/resources/icons/vantolo.svg" ||
    fail "scalable icon missing or not resources/icons/vantolo.svg"

for size in 16 32 48 64 128 256; do
    png="$icons/${size}x${size}/apps/$id.png"
    if [ ! -f "$png" ]; then
        fail "no icon $png"
        continue
    fi
    kind="$(file -b "$png")"
    case "$kind" in
        "PNG image data, $size x $size,"*) ;;
        *) fail "$png is not a ${size}x${size} PNG: $kind" ;;
    esac
done

# The installed program must not look for libraries in the build or source tree.
if [ -x "$binary" ]; then
    paths="$(readelf -d "$binary" | grep -E 'RPATH|RUNPATH' || true)"
    case "$paths" in
        *"$build"* | *"$source"*) fail "binary keeps a build-tree library path: $paths" ;;
    esac
fi

# The menu entry must start the installed binary and show the installed icon.
if [ -f "$desktop" ]; then
    exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
    [ -x "$prefix/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not an installed program"
    grep -qx "Icon=$id" "$desktop" || fail "desktop entry does not use Icon=$id"
fi

if [ -f "$metainfo" ]; then
    grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "metainfo does not launch $id.desktop"
    grep -q "<release version=\"$version\"" "$metainfo" ||
        fail "metainfo has no release entry for version $version"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install layout OK"
