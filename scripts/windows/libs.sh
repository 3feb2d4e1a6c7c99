#!/bin/sh
# Builds the libraries that the Windows build links, for x86_64-w64-mingw32,
# from Debian's own source packages: Qt (qtbase, and qtsvg when it builds),
# libcurl with Schannel, libarchive and bzip2, with zlib from
# libz-mingw-w64-dev. The result is kept outside the clone, in a folder named
# by a hash of all that went into it; a complete one is used as it is.
#
# Usage: prefix=$(scripts/windows/libs.sh | tail -n1)
#        scripts/windows/libs.sh --packages   (the Debian packages it needs)
# The last line on stdout is the prefix; everything else goes to stderr.
# Environment:
#   VANTOLO_WINDOWS_CACHE  cache folder (default ~/.cache/vantolo/windows)
#   VANTOLO_WINDOWS_JOBS   parallel build jobs (default: nproc)
#   TMPDIR                 where the build runs (default /tmp)
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
script="$root/scripts/windows/libs.sh"
toolchain="$root/cmake/MinGW64Toolchain.cmake"
triplet=x86_64-w64-mingw32
sysroot=/usr/$triplet
host_qt_cmake=/usr/lib/x86_64-linux-gnu/cmake

# Debian packages for the cross build, Wine to run what it builds, NSIS to
# package it. qt6-base-dev-tools holds the host moc, rcc, uic and qtpaths.
WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
libz-mingw-w64-dev mingw-w64-tools cmake ninja-build qt6-base-dev \
qt6-base-dev-tools dpkg-dev wine wine64 nsis xvfb xauth perl python3"
SOURCE_PACKAGES="qt6-base curl libarchive bzip2"
# Built when it can be: the program does without it (its icons are PNGs).
OPTIONAL_SOURCE_PACKAGES="qt6-svg"

# Only the modules the program uses; tablet events need wintab, which
# Debian's repack of the sources leaves out.
QT_OPTIONS="-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
-DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
-DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
-DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF -DFEATURE_tabletevent=OFF \
-DFEATURE_vulkan=OFF -DFEATURE_system_zlib=ON"
QTSVG_OPTIONS="-DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF"
# TLS through Schannel, with the Windows certificate store. With Unicode,
# the file names libcurl is given (a .netrc, say) are UTF-8, as on Linux.
CURL_OPTIONS="-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DENABLE_UNICODE=ON \
-DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF \
-DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF \
-DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
-DCURL_ZLIB=ON -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
-DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none"
ARCHIVE_OPTIONS="-DCMAKE_BUILD_TYPE=Release -DENABLE_ZLIB=ON -DENABLE_BZip2=ON \
-DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF \
-DENABLE_LIBB2=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF \
-DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_ICONV=OFF \
-DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
-DENABLE_WERROR=OFF"
BZIP2_CFLAGS="-O2 -D_FILE_OFFSET_BITS=64"
# Beside every program that links the libraries.
MINGW_RUNTIME_DLLS="/usr/lib/gcc/$triplet/12-posix/libstdc++-6.dll \
/usr/lib/gcc/$triplet/12-posix/libgcc_s_seh-1.dll $sysroot/lib/libwinpthread-1.dll"

if [ "${1:-}" = --packages ]; then
    printf '%s\n' "$WINDOWS_PACKAGES"
    exit 0
elif [ $# -gt 0 ]; then
    echo "usage: $0 [--packages]" >&2
    exit 2
fi

say() { printf 'libs.sh: %s\n' "$*" >&2; }
fail() { say "$*"; exit 1; }

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    as_root="missing"
fi
run_as_root() {
    [ "$as_root" != missing ] || fail "run as root or install sudo to: $*"
    $as_root "$@"
}

apt_updated=no
update_package_lists() {
    [ "$apt_updated" = no ] || return 0
    run_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
    apt_updated=yes
}

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

install_packages() {
    missing=""
    for package in $WINDOWS_PACKAGES; do
        is_installed "$package" || missing="$missing $package"
    done
    [ -n "$missing" ] || return 0
    say "installing:$missing"
    update_package_lists
    # shellcheck disable=SC2086
    run_as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends $missing >&2
}

# Adds deb-src beside each of Debian's deb entries that has none.
debian_entries() {
    apt-get indextargets --format '$(REPO_URI)|$(RELEASE)|$(COMPONENT)' \
        'Identifier: Packages' 'Origin: Debian' | sort -u
}
ensure_source_entries() {
    # The origin is known once the lists are there.
    [ -n "$(debian_entries)" ] || update_package_lists
    have=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Sources' | sort -u)
    stanzas=""
    for entry in $(debian_entries); do
        uri=${entry%%|*}
        rest=${entry#*|}
        release=${rest%%|*}
        component=${rest#*|}
        if printf '%s\n' "$have" | grep -qxF "$uri $release"; then
            continue
        fi
        stanzas="${stanzas}Types: deb-src
URIs: $uri
Suites: $release
Components: $component
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

"
    done
    [ -n "$stanzas" ] || return 0
    file=/etc/apt/sources.list.d/vantolo-deb-src.sources
    say "adding source package entries in $file"
    printf '%s' "$stanzas" | run_as_root tee -a "$file" >/dev/null
    apt_updated=no
    update_package_lists
}

# The .dsc that apt-get source would fetch for a source package.
dsc_of() {
    apt-get source -q --print-uris "$1" 2>/dev/null \
        | sed -n "s/^'[^']*' \([^ ]*\.dsc\) .*/\1/p" | head -n1
}

upstream_version() {
    # 1:6.4.2+dfsg-10 -> 6.4.2
    printf '%s\n' "$1" | sed 's/^[0-9]*://; s/[+~-].*//'
}

install_packages
ensure_source_entries

dscs=""
# deb-src entries whose lists were never fetched find nothing until then.
[ -n "$(dsc_of bzip2)" ] || update_package_lists
for package in $SOURCE_PACKAGES; do
    dsc=$(dsc_of "$package")
    [ -n "$dsc" ] || fail "apt-get source finds no source package $package"
    dscs="$dscs $dsc"
done
optional_dscs=""
for package in $OPTIONAL_SOURCE_PACKAGES; do
    dsc=$(dsc_of "$package")
    if [ -n "$dsc" ]; then
        optional_dscs="$optional_dscs $dsc"
    else
        say "note: no source package $package, building without it"
    fi
done

# Qt's own build tools come from the host Qt, which must be the same version.
qtbase_dsc=$(printf '%s\n' $dscs | grep '^qt6-base_')
qtbase_version=$(upstream_version "${qtbase_dsc#qt6-base_}")
host_qt_version=$(upstream_version "$(dpkg-query -W -f='${Version}' qt6-base-dev)")
[ "$qtbase_version" = "$host_qt_version" ] \
    || fail "Qt sources are $qtbase_version but the host Qt (qt6-base-dev) is $host_qt_version"

compiler_version=$($triplet-g++-posix --version | head -n1)
toolchain_packages=$(dpkg-query -W -f='${Package} ${Version}\n' \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
    binutils-mingw-w64-x86-64 libz-mingw-w64-dev qt6-base-dev qt6-base-dev-tools cmake)
key=$( {
    printf '%s\n' $dscs $optional_dscs
    printf '%s\n' "$compiler_version" "$toolchain_packages"
    printf '%s\n' "$QT_OPTIONS" "$QTSVG_OPTIONS" "$CURL_OPTIONS" "$ARCHIVE_OPTIONS" "$BZIP2_CFLAGS"
    cat "$script" "$toolchain"
} | sha256sum | cut -c1-16)

cache_root=${VANTOLO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantolo/windows}
entry="$cache_root/$key"
prefix="$entry/prefix"
stamp="$entry/complete"
mkdir -p "$cache_root"

# One build of a key at a time; a second run waits and then uses it.
exec 9>"$cache_root/$key.lock"
flock 9

if [ -f "$stamp" ]; then
    say "using the cached build $entry"
    printf '%s\n' "$prefix"
    exit 0
fi

rm -rf "$entry"
mkdir -p "$entry"
log="$entry/build.log"
jobs=${VANTOLO_WINDOWS_JOBS:-$(nproc)}
work=$(mktemp -d "${TMPDIR:-/tmp}/vantolo-windows-libs.XXXXXX")
libs_pid=""
clean_up() {
    [ -z "$libs_pid" ] || kill "$libs_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT TERM
say "building into $entry with $jobs jobs (logs: $entry/build*.log)"

# Runs one step with its output in the log; on failure shows its end.
step() {
    name=$1
    shift
    started=$(date +%s)
    if ! "$@" >>"$log" 2>&1; then
        tail -n 60 "$log" >&2
        fail "$name failed; the whole log is $log"
    fi
    say "$name: $(($(date +%s) - started)) s"
}

# Downloads go to a folder shared by all keys, so a changed script does not
# fetch the sources again; apt-get source checks what is already there.
downloads="$cache_root/sources"
mkdir -p "$downloads"
fetch_source() {
    (cd "$downloads" && apt-get source -q --download-only "${1%%_*}=$(dsc_version "$1")")
}
dsc_version() {
    version=${1#*_}
    printf '%s\n' "${version%.dsc}"
}
unpack_source() {
    dpkg-source --no-check -x "$downloads/$1" "$work/src/${1%%_*}"
}
mkdir -p "$work/src"
for dsc in $dscs; do
    step "fetching ${dsc%.dsc}" fetch_source "$dsc"
    step "unpacking ${dsc%.dsc}" unpack_source "$dsc"
done
svg_dsc=""
for dsc in $optional_dscs; do
    if (fetch_source "$dsc" && unpack_source "$dsc") >>"$log" 2>&1; then
        svg_dsc=$dsc
    else
        say "note: could not fetch ${dsc%.dsc}, building without it"
    fi
done
# Keep only the files of the sources in use.
keep=$(for dsc in $dscs $optional_dscs; do
    printf '%s\n' "$dsc"
    sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* \(.*\)$/\1/p' "$downloads/$dsc" 2>/dev/null || true
done)
for file in "$downloads"/*; do
    [ -e "$file" ] || continue
    printf '%s\n' "$keep" | grep -qxF "${file##*/}" || rm -f "$file"
done

cmake_configure() {
    source_dir=$1
    build_dir=$2
    shift 2
    cmake -S "$source_dir" -B "$build_dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVANTOLO_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
}
cmake_build_install() {
    cmake --build "$1" --parallel "$jobs"
    cmake --install "$1" --strip
}

# zlib: Debian's build, beside the other DLLs so one folder holds them all.
mkdir -p "$prefix/bin"
cp "$sysroot/lib/zlib1.dll" "$prefix/bin/"
cp $MINGW_RUNTIME_DLLS "$prefix/bin/"

# bzip2: a static library, linked into libarchive's DLL.
build_bzip2() {
    src="$work/src/bzip2"
    out="$work/build-bzip2"
    mkdir -p "$out" "$prefix/lib" "$prefix/include"
    for unit in blocksort huffman crctable randtable compress decompress bzlib; do
        # shellcheck disable=SC2086
        $triplet-gcc-posix $BZIP2_CFLAGS -c "$src/$unit.c" -o "$out/$unit.o"
    done
    rm -f "$out/libbz2.a"
    $triplet-ar rcs "$out/libbz2.a" "$out"/*.o
    cp "$out/libbz2.a" "$prefix/lib/"
    cp "$src/bzlib.h" "$prefix/include/"
}
step "building bzip2" build_bzip2

# libcurl and libarchive need no Qt: they build meanwhile, their
# configure checks being one compiler at a time.
build_curl_and_libarchive() {
    log="$entry/build-libcurl-libarchive.log"
    # shellcheck disable=SC2086
    step "configuring libcurl" cmake_configure "$work/src/curl" "$work/build-curl" $CURL_OPTIONS
    step "building libcurl" cmake_build_install "$work/build-curl"
    # shellcheck disable=SC2086
    step "configuring libarchive" cmake_configure "$work/src/libarchive" \
        "$work/build-libarchive" $ARCHIVE_OPTIONS
    step "building libarchive" cmake_build_install "$work/build-libarchive"
}
build_curl_and_libarchive &
libs_pid=$!

# shellcheck disable=SC2086
step "configuring Qt" cmake_configure "$work/src/qt6-base" "$work/build-qtbase" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_qt_cmake" $QT_OPTIONS
step "building Qt" cmake_build_install "$work/build-qtbase"

wait "$libs_pid" || { libs_pid=""; fail "libcurl or libarchive did not build"; }
libs_pid=""

svg_built=no
if [ -n "$svg_dsc" ]; then
    # shellcheck disable=SC2086
    if (cmake_configure "$work/src/qt6-svg" "$work/build-qtsvg" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_qt_cmake" $QTSVG_OPTIONS \
            && cmake_build_install "$work/build-qtsvg") >>"$log" 2>&1; then
        svg_built=yes
    else
        say "note: Qt SVG did not build, going on without it (see $log)"
    fi
fi

{
    printf 'sources:'
    printf ' %s' $dscs
    printf '\nqtsvg: %s\n' "$svg_built"
    printf 'compiler: %s\n' "$compiler_version"
    printf '%s\n' "$toolchain_packages"
} >"$entry/manifest"
du -sh "$prefix" | sed 's/^/libs.sh: prefix size /' >&2
touch "$stamp"
printf '%s\n' "$prefix"
