#!/bin/sh
# Runs a Windows test program under Wine: CTest's emulator in the Windows
# build. Beside it runs the launcher of the Linux programs the tests start
# (their servers, openssl), which a program under Wine cannot watch itself.
# The Wine prefix comes from WINEPREFIX.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
: "${WINEPREFIX:?the tests under Wine need WINEPREFIX}"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
scratch="$(mktemp -d)"
/usr/bin/python3 "$here/host_launcher.py" "$scratch/port" &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || :; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
waited=0
while [ ! -s "$scratch/port" ]; do
    waited=$((waited + 1))
    if [ "$waited" -gt 200 ] || ! kill -0 "$launcher" 2>/dev/null; then
        echo "wine_run.sh: the launcher of host programs did not start" >&2
        exit 1
    fi
    sleep 0.05
done
# A program that crashes writes Wine's report to its error output and ends,
# rather than wait behind a dialog for a click until the time-out.
if ! grep -q '^"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" 2>/dev/null; then
    WINEDEBUG=-all "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >/dev/null 2>&1 </dev/null || :
fi
# The DLLs' folders: Linux paths separated by ':' become Wine's Z: paths.
if [ -n "${VANTOLO_WINE_DLL_PATH:-}" ]; then
    WINEPATH="$(printf '%s' "$VANTOLO_WINE_DLL_PATH" | sed 's|:/|;Z:/|g; s|^|Z:|; s|/|\\|g')${WINEPATH:+;$WINEPATH}"
    export WINEPATH
fi
# Qt Test under Wine writes nothing to a pipe: a test's log goes to a file,
# shown once the test has ended.
log=""
case "$(basename "$1")" in
    tst_*.exe)
        case " $* " in
            *" -o "*) ;;
            *) log="$scratch/test.log" ;;
        esac
        ;;
esac
status=0
if [ -n "$log" ]; then
    set -- "$@" -o "Z:$(printf '%s' "$log" | sed 's|/|\\|g'),txt"
fi
# The first Wine program of a prefix starts the wineserver and Wine's own
# services, which keep that program's output open while they live (after
# it, while other tests run): CTest would wait for them. So the output goes
# to files too, shown once the program has ended.
VANTOLO_TEST_HOST_LAUNCHER="127.0.0.1:$(cat "$scratch/port")" WINEDEBUG="${WINEDEBUG:--all}" \
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" "$wine" "$@" \
    >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
cat "$scratch/stdout"
cat "$scratch/stderr" >&2
[ -n "$log" ] && [ -f "$log" ] && cat "$log"
exit "$status"
