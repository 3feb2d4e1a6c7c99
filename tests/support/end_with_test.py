#!/usr/bin/python3
"""Ends the programs a test started once the test itself has ended.

Usage: end_with_test.py   (reads process ids, one a line, on standard input)

The test holds the only write end of this program's standard input. However
the test ends (its last line, a sanitizer's abort, SIGKILL, CTest's time-out)
the pipe closes, and every program it named that still runs is killed: no
server outlives the test that started it. A program is known by its id and
its start time, so an id the system has since given to another is left alone.
"""
import os
import signal
import sys


def start_time(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[19]
    except (OSError, IndexError, ValueError):
        return None


def main():
    # A Ctrl+C or SIGTERM to the whole group ends the test; this program
    # must live on to end what the test leaves.
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_IGN)
    watched = {}
    for line in sys.stdin:
        try:
            pid = int(line)
        except ValueError:
            continue
        started = start_time(pid)
        if started is not None:
            watched[pid] = started
    for pid, started in watched.items():
        if start_time(pid) == started:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


if __name__ == "__main__":
    main()
