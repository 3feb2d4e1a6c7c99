#!/bin/bash
# Starts the installed program on the current X display and waits until its
# main window "Vantolo" exists, then stops it. Fails if it exits first.
# Usage: check_start.sh <prefix> <scratch dir>
set -eu
prefix="$1"
scratch="$2"
binary="$prefix/bin/vantolo"
limit=120 # half-seconds: only a cap so a hung start cannot stall the suite

if [ -z "${DISPLAY:-}" ]; then
    echo "FAIL: no DISPLAY; run the suite under xvfb-run" >&2
    exit 1
fi

# Settings and caches go to a scratch home, not the tester's.
rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/config" "$scratch/cache" "$scratch/data"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
    XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"

# Own process group, so stopping it also ends the web engine's helpers
# (bash: its kill takes a process group, dash's does not).
setsid "$binary" >"$scratch/output.log" 2>&1 &
pid=$!
running() {
    # A zombie counts as ended: it holds no files any more.
    state="$(sed -n 's/^[0-9]* (.*) \([A-Za-z]\) .*/\1/p' "/proc/$pid/stat" 2>/dev/null || true)"
    [ -n "$state" ] && [ "$state" != Z ]
}
stop() {
    kill -TERM -- "-$pid" 2>/dev/null || true
    tries=0
    while running && [ "$tries" -lt 20 ]; do
        sleep 0.5
        tries=$((tries + 1))
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
trap stop EXIT

# Other tests may show windows called "Vantolo" on the same display: only a
# window owned by our process counts.
own_window() {
    for window in $(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Vantolo": .*/\1/p'); do
        if xprop -id "$window" _NET_WM_PID 2>/dev/null | grep -qx "_NET_WM_PID(CARDINAL) = $pid"; then
            echo "$window"
            return 0
        fi
    done
    return 1
}

tries=0
while :; do
    if window="$(own_window)"; then
        break
    fi
    if ! running; then
        status=0
        wait "$pid" || status=$?
        echo "FAIL: $binary exited with status $status before showing its window" >&2
        cat "$scratch/output.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge "$limit" ]; then
        echo "FAIL: no window \"Vantolo\" of $binary appeared" >&2
        cat "$scratch/output.log" >&2
        exit 1
    fi
    sleep 0.5
done

# The desktop entry's StartupWMClass must match the window's class.
class="$(xprop -id "$window" WM_CLASS)"
wanted="$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/org.vantolo.Vantolo.desktop")"
case "$class" in
    *"\"$wanted\""*) ;;
    *) echo "FAIL: window class $class does not match StartupWMClass=$wanted" >&2; exit 1 ;;
esac
echo "installed program showed its window ($window, $class)"
