#!/bin/bash
# The installed window under Wine, driven as a user would: it must map
# (a screenshot, window.png), then take a folder, day 245 of 2016 and the
# first two stations, and download them with "Baixar dados" from the server
# the settings name; after the download another screenshot
# (window-download.png), and one of the map (window-map.png); then it is
# closed and must end.
# Usage: smoke_window.sh INSTALLED_FOLDER WORK_FOLDER ARCHIVE_DAY_FOLDER SETTINGS_FILE
# (DISPLAY and WINEPREFIX set; SETTINGS_FILE is the Linux path of the
# window's %APPDATA%\Vantolo\Vantolo.conf)
set -euo pipefail
installed="$1"
work="$2"
archive_day="$3"
settings="$4"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
say() { echo "smoke_window.sh: $*" >&2; }

"$wine" "$installed/vantolo.exe" >"$work/window.log" 2>&1 &
program=$!
# Wine maps and drops short-lived windows of its own meanwhile: asked again
# until the window named Vantolo is there.
window=""
for _ in $(seq 240); do
    window="$(xdotool search --onlyvisible --name '^Vantolo$' 2>/dev/null | head -n1)" || window=""
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { say "the window did not map within 120 s"; exit 1; }
sleep 3   # the first paint, and the pane that comes after it
import -window "$window" "$work/window.png"

# Client coordinates of the controls (TForm1's layout): the first tab's
# page starts below PageControl1's tab bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
page_x=$((X + 8 + 2))
page_y=$((Y + 16 + 23))
click() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.3; }
type_into() {   # x y text: the field's text replaced
    click "$1" "$2"
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 20 "$3"
    sleep 0.3
}
# A folder as a user names one (and as the screenshots show it).
windows_folder='C:\Levantamento\RBMC'
folder="$WINEPREFIX/drive_c/Levantamento/RBMC"
rm -rf "$folder"
mkdir -p "$folder"
click $((page_x + 128 + 52)) $((page_y + 296 + 12))                          # "Limpar": no station checked
type_into $((page_x + 16 + 120)) $((page_y + 248 + 10)) "$windows_folder"   # Edit1
click $((X + 41)) $((Y + 88))                                                # "Dias Corrido"
type_into $((page_x + 16 + 20)) $((page_y + 128 + 10)) "245"                # MaskEdit1, the day
type_into $((page_x + 64 + 20)) $((page_y + 128 + 10)) "2016"               # MaskEdit2, the year
sleep 3   # the day's listing greys the stations without a file
click $((page_x + 168 + 10)) $((page_y + 40 + 2 + 7))                        # alar's box
click $((page_x + 168 + 10)) $((page_y + 40 + 2 + 7 + 15))                   # ambc's box
click $((page_x + 16 + 52)) $((page_y + 296 + 12))                           # "Baixar dados"
for _ in $(seq 120); do
    [ -f "$folder/alar2451.zip" ] && [ -f "$folder/ambc2451.zip" ] && break
    sleep 0.5
done
sleep 2
import -window "$window" "$work/window-download.png"
click $((page_x + 244 + 18)) $((page_y + 211 + 10))                          # "Mapa"
sleep 3
import -window "$window" "$work/window-map.png"
status=0
for file in alar2451.zip ambc2451.zip; do
    [ -f "$folder/$file" ] || { say "the window did not download $file"; status=1; }
done

# Closed as a user closes it (WM_CLOSE, as the title bar's button sends),
# it ends.
"$wine" taskkill /im vantolo.exe >/dev/null 2>&1 || :
for _ in $(seq 60); do kill -0 "$program" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$program" 2>/dev/null; then
    say "the window did not end within 30 s of being closed"
    status=1
fi
# Nothing lost in the end: the files are the archive's, and the choices made
# (the two stations) are kept for the next start.
for file in alar2451.zip ambc2451.zip; do
    cmp -s "$folder/$file" "$archive_day/$file" || { say "$file is not the archive's"; status=1; }
done
grep -q '^stations="alar,ambc"' "$settings" || { say "the window did not keep its choices"; status=1; }
exit $status
