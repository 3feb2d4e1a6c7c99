#!/bin/sh
# Installs the Debian packages that building, running or testing needs.
# Usage: scripts/deps.sh run|test|package|icons
set -eu

BUILD_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-webengine-dev qt6-svg-dev libgl-dev libcurl4-openssl-dev zlib1g-dev libarchive-dev gmt-dcw python3-netcdf4"
RUN_PACKAGES="libqt6svg6 qt6-translations-l10n ca-certificates fonts-crosextra-carlito fonts-liberation fonts-liberation2 xdg-utils"
# libxcb1-dev: the start-up benchmark watches the X display for the window's
# map; groff-base: the install test checks the man page; proftpd: tests run
# the batch against ProFTPD and vsftpd with TLS, which they start and stop
# (vsftpd's libraries here, vsftpd itself below);
# rtklib: a test has its convbin read a spliced session file.
TEST_PACKAGES="xvfb xauth python3 python3-pyftpdlib python3-openssl openssl curl clang libclang-rt-14-dev desktop-file-utils appstream file x11-utils libxcb1-dev groff-base proftpd-core proftpd-mod-crypto libcap2 libpam0g libssl3 libwrap0 rtklib"
# cpack's DEB generator runs dpkg-shlibdeps (dpkg-dev), which needs file.
PACKAGE_PACKAGES="dpkg-dev file"
# Only for scripts/render-icons.sh; the rendered PNGs are committed.
ICON_PACKAGES="librsvg2-bin"

case "${1:-run}" in
    run) wanted="$BUILD_PACKAGES $RUN_PACKAGES" ;;
    test) wanted="$BUILD_PACKAGES $RUN_PACKAGES $TEST_PACKAGES" ;;
    package) wanted="$BUILD_PACKAGES $RUN_PACKAGES $PACKAGE_PACKAGES" ;;
    icons) wanted="$ICON_PACKAGES" ;;
    *) echo "usage: $0 run|test|package|icons" >&2; exit 2 ;;
esac

# vsftpd and proftpd conflict as packages (both are Debian's "ftp-server"),
# so vsftpd's binary is unpacked into the project's cache, not installed.
unpack_vsftpd() {
    [ "${1:-run}" = test ] || return 0
    vsftpd_dir="$(cd "$(dirname "$0")/.." && pwd)/.cache/vsftpd"
    [ -x "$vsftpd_dir/usr/sbin/vsftpd" ] && return 0
    rm -rf "$vsftpd_dir"
    mkdir -p "$vsftpd_dir"
    if ! (cd "$vsftpd_dir" && apt-get download -q vsftpd); then
        $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        (cd "$vsftpd_dir" && apt-get download -q vsftpd)
    fi
    dpkg-deb -x "$vsftpd_dir"/vsftpd_*.deb "$vsftpd_dir"
    rm -f "$vsftpd_dir"/vsftpd_*.deb
}

# lighttpd's, mini_httpd's and webfs's folder listings are read by the
# tests: their binaries are unpacked into the project's cache too, never
# installed (a package that starts its service can fail in a container).
unpack_httpd() {
    [ "${1:-run}" = test ] || return 0
    httpd_dir="$(cd "$(dirname "$0")/.." && pwd)/.cache/httpd"
    [ -x "$httpd_dir/usr/sbin/lighttpd" ] && [ -x "$httpd_dir/usr/sbin/mini_httpd" ] \
        && [ -x "$httpd_dir/usr/bin/webfsd" ] && return 0
    rm -rf "$httpd_dir"
    mkdir -p "$httpd_dir"
    if ! (cd "$httpd_dir" && apt-get download -q lighttpd mini-httpd webfs); then
        $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        (cd "$httpd_dir" && apt-get download -q lighttpd mini-httpd webfs)
    fi
    for deb in "$httpd_dir"/*.deb; do
        dpkg-deb -x "$deb" "$httpd_dir"
    done
    rm -f "$httpd_dir"/*.deb
}

missing=""
for package in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
elif [ -n "$missing" ]; then
    echo "Missing packages:$missing" >&2
    echo "Run this script as root or install sudo." >&2
    exit 1
else
    as_root=""
fi

if [ -z "$missing" ]; then
    unpack_vsftpd "${1:-run}"
    unpack_httpd "${1:-run}"
    exit 0
fi

echo "Installing:$missing"
# A package that ships a daemon (proftpd) starts it when it installs, unless
# a policy says no; the tests start their own server and want no other.
if [ "${1:-run}" = test ] && [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $as_root tee /usr/sbin/policy-rc.d >/dev/null
    $as_root chmod 755 /usr/sbin/policy-rc.d
    trap '$as_root rm -f /usr/sbin/policy-rc.d' EXIT
    trap 'exit 130' INT TERM
fi
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
unpack_vsftpd "${1:-run}"
unpack_httpd "${1:-run}"
