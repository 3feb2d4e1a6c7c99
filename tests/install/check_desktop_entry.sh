#!/bin/sh
# desktop-file-validate exits 0 on hints, yet a hint such as "no registered
# main category" hides the entry in menus: any message fails the test.
# Usage: check_desktop_entry.sh <desktop file>
set -eu
status=0
messages="$(desktop-file-validate "$1" 2>&1)" || status=$?
if [ "$status" -ne 0 ] || [ -n "$messages" ]; then
    echo "FAIL: $1 does not validate cleanly (status $status):" >&2
    echo "$messages" >&2
    exit 1
fi
echo "$1 validates"
