#!/bin/bash
# The Windows installer's smoke test, under Wine and Xvfb: installs
# Vantolo-VERSION-setup.exe silently, starts the installed window (it must
# map; a screenshot is taken), downloads a day through it from a loopback FTP
# server, checks that the installed vantolo-get.exe writes byte for byte
# what the Linux one writes (rbmc and sp3 with --descompactar, sessao, descompactar),
# and uninstalls.
# Usage: scripts/windows/smoke.sh BUILD_DIR SETUP_EXE [LINUX_VANTOLO_GET]
# Needs WINEPREFIX (scripts/windows/test.sh sets it up). The screenshot is
# BUILD_DIR/smoke/window.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
setup="$2"
linux_get="${3:-${VANTOLO_BUILD_DIR:-$root/build}/cli/vantolo-get}"
: "${WINEPREFIX:?}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
work="$build/smoke"
rm -rf "$work"
mkdir -p "$work"
say() { echo "smoke.sh: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

# A display of our own.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
server=""
cleanup() {
    wineserver -k 2>/dev/null || :
    [ -n "$server" ] && kill "$server" 2>/dev/null || :
    kill "$xvfb" 2>/dev/null || :
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# 1. Silent install.
"$wine" "$setup" /S
wineserver -w
installed="$WINEPREFIX/drive_c/Program Files/Vantolo"
for file in vantolo.exe vantolo-get.exe Uninstall.exe LICENSE.txt platforms/qwindows.dll; do
    [ -f "$installed/$file" ] || fail "the installer did not install $file"
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantolo"
[ -f "$menu/Vantolo.lnk" ] || fail "no Start-menu entry"
say "installed"

# 2. An archive on a loopback FTP server: one RBMC day, one SP3 day.
archive="$work/archive"
/usr/bin/python3 "$root/scripts/windows/smoke_archive.py" "$archive"
/usr/bin/python3 "$root/tests/support/ftp_server.py" "$archive" >"$work/ftp.port" 2>"$work/ftp.log" &
server=$!
for _ in $(seq 100); do [ -s "$work/ftp.port" ] && break; sleep 0.1; done
port="$(head -n1 "$work/ftp.port")"
[ -n "$port" ] || fail "the test FTP server did not start"
settings="[servidores]
rbmc = 127.0.0.1:$port
igs = 127.0.0.1:$port
glonass = 127.0.0.1:$port
sp3-mirrors =
"
appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Vantolo"
mkdir -p "$appdata"
printf '%s' "$settings" >"$appdata/Vantolo.conf"
printf '%s' "$settings" >"$work/vantolo.conf"

# 3. The installed window: it maps, and a day is downloaded through it.
"$root/scripts/windows/smoke_window.sh" "$installed" "$work" \
    "$archive/informacoes_sobre_posicionamento_geodesico/rbmc/dados/2016/245" "$appdata/Vantolo.conf" ||
    fail "the installed window"
say "window: $work/window.png"

# 4. vantolo-get.exe against vantolo-get on Linux, byte for byte.
to_windows() { printf 'Z:%s' "$1" | sed 's|/|\\|g'; }
compare_run() {
    local name="$1" command="$2"; shift 2
    mkdir -p "$work/linux-$name" "$work/windows-$name"
    "$linux_get" "$command" --config "$work/vantolo.conf" "$@" --destino "$work/linux-$name" >"$work/linux-$name.out" 2>&1 ||
        fail "vantolo-get $name on Linux: $(cat "$work/linux-$name.out")"
    "$wine" "$installed/vantolo-get.exe" "$command" --config "$(to_windows "$work/vantolo.conf")" "$@" \
        --destino "$(to_windows "$work/windows-$name")" >"$work/windows-$name.out" 2>&1 ||
        fail "vantolo-get.exe $name: $(cat "$work/windows-$name.out")"
    diff -r "$work/linux-$name" "$work/windows-$name" >&2 || fail "vantolo-get.exe $name wrote other files"
    say "vantolo-get.exe $name: the same files as on Linux"
}
if [ -x "$linux_get" ]; then
    compare_run rbmc rbmc --estacoes alar,ambc --data 2016-09-01 --descompactar
    compare_run sp3 sp3 --produtos igs --semana 1912 --dia-semana 4 --descompactar
    compare_run sessao sessao --estacoes alar,ambc --inicio '2016-09-01 00:00' --fim '2016-09-01 00:01' --fuso UTC
    # The coverage lines too (Wine's own notices left out).
    diff <(tr -d '\r' <"$work/windows-sessao.out" | grep -v '^wine: ') "$work/linux-sessao.out" >&2 ||
        fail "vantolo-get.exe sessao said otherwise than on Linux"
    mkdir -p "$work/linux-unpack" "$work/windows-unpack"
    cp "$archive"/informacoes_sobre_posicionamento_geodesico/rbmc/dados/2016/245/*.zip "$work/linux-unpack/"
    cp "$work/linux-unpack"/*.zip "$work/windows-unpack/"
    "$linux_get" descompactar "$work"/linux-unpack/*.zip >/dev/null
    "$wine" "$installed/vantolo-get.exe" descompactar $(for f in "$work"/windows-unpack/*.zip; do to_windows "$f"; echo; done) >/dev/null
    diff -r "$work/linux-unpack" "$work/windows-unpack" >&2 || fail "vantolo-get.exe descompactar wrote other files"
    say "vantolo-get.exe descompactar: the same files as on Linux"
else
    say "no Linux vantolo-get at $linux_get: the comparison is left out"
fi

# 5. Silent uninstall: the program goes, the user's settings stay.
"$wine" "$installed/Uninstall.exe" /S
wineserver -w
for _ in $(seq 50); do [ -e "$installed/vantolo.exe" ] || break; sleep 0.2; done
[ ! -e "$installed/vantolo.exe" ] || fail "the uninstaller left vantolo.exe"
[ ! -e "$menu/Vantolo.lnk" ] || fail "the uninstaller left the Start-menu entry"
[ -f "$appdata/Vantolo.conf" ] || fail "the uninstaller removed the user's settings"
say "uninstalled"
