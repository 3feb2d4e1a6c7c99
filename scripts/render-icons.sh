#!/bin/sh
# Renders the application icon (resources/icons/vantolo.svg) into the PNG
# sizes of the hicolor theme under packaging/icons/. The PNGs are committed so
# that building needs no SVG renderer; run this again after changing the SVG.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" icons
svg="$root/resources/icons/vantolo.svg"
for size in 16 32 48 64 128 256; do
    dir="$root/packaging/icons/${size}x${size}"
    mkdir -p "$dir"
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
        --output "$dir/org.vantolo.Vantolo.png" "$svg"
    echo "$dir/org.vantolo.Vantolo.png"
done
