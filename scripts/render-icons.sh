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
# The Windows icon (program, installer, shortcuts): the same PNGs in one
# .ico, each entry stored as PNG, as Windows Vista and later read them.
/usr/bin/python3 - "$root" <<'PY'
import struct, sys
root = sys.argv[1]
sizes = [16, 32, 48, 64, 128, 256]
images = [open(f"{root}/packaging/icons/{s}x{s}/org.vantolo.Vantolo.png", "rb").read() for s in sizes]
offset = 6 + 16 * len(images)
entries, data = b"", b""
for size, image in zip(sizes, images):
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
    data += image
with open(f"{root}/packaging/windows/vantolo.ico", "wb") as ico:
    ico.write(struct.pack("<HHH", 0, 1, len(images)) + entries + data)
print(f"{root}/packaging/windows/vantolo.ico")
PY
# PNG twins of the window's SVG icons, for where Qt has no SVG support (the
# Windows build): 64 px, four times the buttons' 16 px and twice the 32 px
# images.
for svg in "$root"/resources/icons/*.svg; do
    name="$(basename "$svg" .svg)"
    rsvg-convert --width 64 --height 64 --keep-aspect-ratio \
        --output "$root/resources/icons/png/$name.png" "$svg"
    echo "$root/resources/icons/png/$name.png"
done
