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
getter="$prefix/bin/vantolo-get"
manpage="$prefix/share/man/man1/vantolo-get.1.gz"
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
icons="$prefix/share/icons/hicolor"

[ -x "$binary" ] || fail "no executable $binary"
[ -f "$desktop" ] || fail "no desktop entry $desktop"
[ -f "$metainfo" ] || fail "no metainfo $metainfo"
[ -f "$prefix/share/doc/vantolo/copyright" ] || fail "no copyright file"
[ -x "$getter" ] || fail "no executable $getter"
[ -f "$manpage" ] || fail "no manual page $manpage"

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

# The installed programs must not look for libraries in the build or source tree.
for program in "$binary" "$getter"; do
    [ -x "$program" ] || continue
    paths="$(readelf -d "$program" | grep -E 'RPATH|RUNPATH' || true)"
    case "$paths" in
        *"$build"* | *"$source"*) fail "$program keeps a build-tree library path: $paths" ;;
    esac
done

# vantolo-get runs from cron: no GUI library, and it starts without a display.
if [ -x "$getter" ]; then
    gui="$(readelf -d "$getter" | grep -E 'NEEDED.*lib(Qt6(Gui|Widgets|WebEngine)|X11|GL)' || true)"
    [ -z "$gui" ] || fail "vantolo-get needs GUI libraries: $gui"
    shown="$(env -u DISPLAY -u WAYLAND_DISPLAY "$getter" --version 2>&1)" || fail "vantolo-get --version failed: $shown"
    [ "$shown" = "vantolo-get $version" ] || fail "vantolo-get --version says \"$shown\", not $version"
fi

# The manual page: gzip as Debian wants it, the release's version, a section
# for every command the program's help lists, and nothing groff warns about.
if [ -f "$manpage" ]; then
    page="$(gzip -dc "$manpage")" || fail "$manpage is not gzip"
    printf '%s\n' "$page" | grep -q "^\.TH VANTOLO-GET 1 .*\"Vantolo $version\"" ||
        fail "manual page has no .TH line for version $version"
    if [ -x "$getter" ]; then
        for command in $("$getter" --help | sed -n 's/^  \([a-z0-9][a-z0-9]*\)  .*/\1/p'); do
            printf '%s\n' "$page" | grep -q "^\.B $command\$" || fail "manual page says nothing of $command"
        done
    fi
    warnings="$(printf '%s\n' "$page" | groff -k -man -Tutf8 -ww -z 2>&1)"
    [ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
    if printf '%s\n' "$page" | grep -q '@[A-Z_]*@'; then
        fail "manual page keeps a CMake placeholder"
    fi
    # Every example, as a reader copies it from the rendered page, is a
    # command the shell can read.
    examples="$(printf '%s\n' "$page" | groff -k -man -Tutf8 -P-cbou 2>/dev/null |
        sed -n '/^EXEMPLOS/,/^[A-Z]/s/^ *\(\(0 6 \* \* \* \)\{0,1\}vantolo-get .*\)$/\1/p')"
    [ -n "$examples" ] || fail "manual page shows no example"
    printf '%s\n' "$examples" | while IFS= read -r example; do
        printf '%s\n' "$example" | bash -n 2>/dev/null || echo "$example"
    done > "${TMPDIR:-/tmp}/vantolo-man-examples.$$"
    broken="$(cat "${TMPDIR:-/tmp}/vantolo-man-examples.$$")"
    rm -f "${TMPDIR:-/tmp}/vantolo-man-examples.$$"
    [ -z "$broken" ] || fail "manual page examples the shell cannot read: $broken"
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
