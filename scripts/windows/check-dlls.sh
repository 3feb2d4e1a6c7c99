#!/bin/sh
# Checks that every DLL a program or library of the installed Windows folder
# imports is either in that folder or one of Windows' own: a DLL left out
# shows on a user's machine only, as a program that does not start.
# Usage: scripts/windows/check-dlls.sh FOLDER
set -eu
folder="$1"
objdump=x86_64-w64-mingw32-objdump
missing=0
present="$(find "$folder" -iname '*.dll' -exec basename {} \; | tr 'A-Z' 'a-z' | sort -u)"
for binary in $(find "$folder" -iname '*.exe' -o -iname '*.dll'); do
    for dll in $($objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
        echo "$present" | grep -qx "$dll" && continue
        case "$dll" in
            # Windows' own: the system, the C run time, the API sets.
            kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|\
            ws2_32.dll|crypt32.dll|secur32.dll|bcrypt.dll|ncrypt.dll|msvcrt.dll|ucrtbase.dll|\
            comdlg32.dll|comctl32.dll|imm32.dll|winmm.dll|uxtheme.dll|dwmapi.dll|version.dll|\
            netapi32.dll|userenv.dll|wtsapi32.dll|shlwapi.dll|mpr.dll|setupapi.dll|normaliz.dll|\
            iphlpapi.dll|dnsapi.dll|authz.dll|d3d9.dll|d3d11.dll|dxgi.dll|opengl32.dll|\
            shcore.dll|winspool.drv|dwrite.dll|d2d1.dll|wldap32.dll|rpcrt4.dll|api-ms-win-*) ;;
            *) echo "missing DLL: $dll, imported by ${binary#"$folder"/}" >&2; missing=1 ;;
        esac
    done
done
exit $missing
