"""Read-only anonymous FTP server on a free loopback port for the browser tests.

Usage: listing_ftp_server.py ROOT | --mute
Prints the port on the first line of stdout, then serves until killed.
--mute accepts connections and never answers (a stalled server).
A file name may hold "{slash}", listed as "/": a name no real file system
allows, yet a server may send it.
"""
import logging
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

SLASH_TOKEN = "{slash}"


class ListingFS(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        for line in super().format_list(basedir, listing, ignore_err):
            yield line.replace(SLASH_TOKEN.encode(), b"/")


def serve_mute():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)


def main():
    logging.basicConfig(level=logging.WARNING)
    if sys.argv[1] == "--mute":
        serve_mute()
        return
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(sys.argv[1], perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = ListingFS
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
