# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, so
# std::thread and std::mutex work) against the libraries that
# scripts/windows/libs.sh builds. Usage:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW64Toolchain.cmake \
#         -DVANTOLO_WINDOWS_PREFIX="$(scripts/windows/libs.sh | tail -n1)" ...
# (or VANTOLO_WINDOWS_PREFIX in the environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(MINGW_SYSROOT /usr/${MINGW_TRIPLET})
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# The prefix comes in as a cache variable or from the environment; it is
# handed on to CMake's check projects (try_compile), which see neither.
if(NOT VANTOLO_WINDOWS_PREFIX AND DEFINED ENV{VANTOLO_WINDOWS_PREFIX})
    set(VANTOLO_WINDOWS_PREFIX "$ENV{VANTOLO_WINDOWS_PREFIX}")
endif()
set(VANTOLO_WINDOWS_PREFIX "${VANTOLO_WINDOWS_PREFIX}" CACHE PATH
    "Prefix with Qt, libcurl, libarchive and bzip2 built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTOLO_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${MINGW_SYSROOT})
if(VANTOLO_WINDOWS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${VANTOLO_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must never answer with the build machine's own libraries.
set(_vantolo_pkg_config_libdir "${MINGW_SYSROOT}/lib/pkgconfig")
if(VANTOLO_WINDOWS_PREFIX)
    set(_vantolo_pkg_config_libdir "${VANTOLO_WINDOWS_PREFIX}/lib/pkgconfig:${_vantolo_pkg_config_libdir}")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${_vantolo_pkg_config_libdir}")
set(ENV{PKG_CONFIG_PATH} "")
unset(_vantolo_pkg_config_libdir)

# Test programs (CTest, Qt's own checks) run through 64-bit Wine; Debian
# keeps its wine64 out of PATH, behind the wine wrapper.
if(EXISTS /usr/lib/wine/wine64)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
endif()

# Qt's build tools (moc, rcc, uic) are Debian's own, of the same Qt version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
