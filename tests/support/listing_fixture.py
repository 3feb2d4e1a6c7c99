#!/usr/bin/python3
"""Writes the folder trees the listing tests browse (see ListingFtpServer.h).

Made on the side of the server, by the server's own Python: some names
(Latin-1 bytes, '<', a file named like a folder) and the links cannot be
made by a test program under Wine.

Usage: listing_fixture.py listing|odd ROOT
"""
import calendar
import os
import sys


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(content)


def listing(root):
    for folder in ("pub/alpha", "pub/Beta dir", "pub/empty"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    write(os.path.join(root, "pub/alpha/inner.txt"), b"in")
    write(os.path.join(root, "pub/b.txt"), b"hello\n")
    write(os.path.join(root, "pub/a file #1%.txt"), b"12")
    write(os.path.join(root, "pub/\u00e7\u00e3o.crx"), b"xyz")
    write(os.path.join(root, "pub/<script>alert(1)<{slash}script>.zip"), b"abc")
    stamp = calendar.timegm((2019, 3, 4, 5, 6, 0))
    os.utime(os.path.join(root, "pub/b.txt"), (stamp, stamp))


def odd(root):
    odd_folder = os.path.join(root, "odd").encode()
    os.makedirs(os.path.join(odd_folder, b"target"), exist_ok=True)
    os.makedirs(os.path.join(root, "huge"), exist_ok=True)
    write(os.path.join(odd_folder, b"target/inside.txt"), b"inside")
    write(os.path.join(odd_folder, b"a\xe7\xe3o.txt"), b"latin")
    write(os.path.join(odd_folder, b"x{slash}"), b"slash")
    write(os.path.join(odd_folder, b"{junkline}"), b"")
    os.symlink(b"target", os.path.join(odd_folder, b"linkdir"))
    os.symlink(b"target/inside.txt", os.path.join(odd_folder, b"linkfile"))


if __name__ == "__main__":
    {"listing": listing, "odd": odd}[sys.argv[1]](sys.argv[2])
