#!/usr/bin/python3
"""Read-only anonymous FTP server on 127.0.0.1 for tests and benchmarks.

Prints the chosen port on one line of stdout, then serves until killed.
Options make it misbehave the way real archives sometimes do. A file name
may hold "{slash}", listed as "/": a name no real file system allows, yet a
server may send it.
"""

import argparse
import logging
import os
import socket
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


SLASH_TOKEN = "{slash}"


JUNK_TOKEN = "{junkline}"
HUGE_FOLDER = "huge"
huge_entries = 0
list_clock_hours = None   # LIST shows this clock (hours from UTC); MDTM and MLSD stay UTC


class ListingFS(AbstractedFS):
    """Lists "{slash}" as "/", a file named "{junkline}" as a line no parser
    can read, and a folder named "huge" as huge_entries files that exist
    only in the listing."""

    def format_list(self, basedir, listing, ignore_err=True):
        if huge_entries and os.path.basename(os.path.normpath(basedir)) == HUGE_FOLDER:
            for i in range(huge_entries):
                yield ("-rw-r--r--   1 ftp      ftp      %12d Mar 04  2019 file%06d.zip\r\n"
                       % (1000 + i, i)).encode()
            # Then the folder's own files, after the flood.
            for line in super().format_list(basedir, listing, ignore_err):
                yield line
            return
        lines = (self.clock_lines(basedir, listing) if list_clock_hours is not None
                 else super().format_list(basedir, listing, ignore_err))
        for line in lines:
            if JUNK_TOKEN.encode() in line:
                yield b"This line is not part of any listing format\r\n"
                continue
            yield line.replace(SLASH_TOKEN.encode(), b"/")

    def clock_lines(self, basedir, listing):
        """ls -l lines with times on the server's own clock, as vsftpd's
        use_localtime gives them: "Mon dd HH:MM", or "Mon dd  YYYY" past
        six months."""
        now = time.time()
        for basename in listing:
            try:
                st = os.lstat(os.path.join(basedir, basename))
            except OSError:
                continue
            shown = time.gmtime(st.st_mtime + list_clock_hours * 3600)
            recent = abs(now - st.st_mtime) < 180 * 24 * 3600
            when = time.strftime("%b %d %H:%M" if recent else "%b %d  %Y", shown)
            kind = "d" if os.path.isdir(os.path.join(basedir, basename)) else "-"
            yield ("%srw-r--r--   1 ftp      ftp      %12d %s %s\r\n"
                   % (kind, st.st_size, when, basename)).encode("utf8", "surrogateescape")

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        if huge_entries and os.path.basename(os.path.normpath(basedir)) == HUGE_FOLDER:
            for i in range(huge_entries):
                yield ("type=file;size=%d;modify=20190304000000; file%06d.zip\r\n" % (1000 + i, i)).encode()
        for line in super().format_mlsx(basedir, listing, perms, facts, ignore_err):
            if JUNK_TOKEN.encode() in line:
                yield b"This line is not part of any listing format\r\n"
                continue
            yield line.replace(SLASH_TOKEN.encode(), b"/")


def serve_mute():
    """Accepts connections and never says a word."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)


def make_handler(base, args, log):
    delay = args.delay_ms / 1000.0
    slow_files = {}
    tries = {}   # RETRs of each file so far
    listed = {}  # LISTs of each folder so far
    for item in args.slow_file or []:
        name, _, ms = item.rpartition(":")
        slow_files[name] = int(ms)

    dtp_base = base.dtp_handler
    if args.trickle:
        from pyftpdlib.handlers import ThrottledDTPHandler
        dtp_base = ThrottledDTPHandler

    class DataHandler(dtp_base):
        if args.trickle:
            write_limit = args.trickle
            read_limit = args.trickle
            ac_out_buffer_size = 1

        def readable(self):
            # Clients such as libcurl open TLS on the data connection before
            # sending RETR; let that handshake proceed instead of closing.
            if getattr(self, "_ssl_accepting", False):
                return True
            return super().readable()

    class Handler(base):
        dtp_handler = DataHandler
        abstracted_fs = ListingFS
        banner = "Vantolo test FTP server ready."
        # Names reach the disk and the listing byte for byte, UTF-8 or not.
        unicode_errors = "surrogateescape"
        _announced_size = None
        refused = 0

        def handle(self):
            if args.implicit_tls:
                # As on port 990: the handshake comes before the greeting.
                self.secure_connection(self.ssl_context)
            # The first connections meet a full server, as a busy archive's do.
            if Handler.refused < args.refuse_first:
                Handler.refused += 1
                if log:
                    log.write("< 421 Too many connections.\n")
                self.push("421 Too many connections.\r\n")
                self.close_when_done()
                return
            return super().handle()

        def pre_process_command(self, line, cmd, arg):
            if log:
                shown = "PASS ******" if cmd == "PASS" else line
                log.write("> %s\n" % shown)
            return super().pre_process_command(line, cmd, arg)

        def respond(self, resp, *a, **kw):
            if delay:
                time.sleep(delay)
            # Real archives announce the size in the reply that opens the
            # transfer; clients rely on it to detect truncated files.
            if self._announced_size is not None and resp[:4] in ("150 ", "125 ") and not args.no_size:
                resp = "%s (%d bytes)." % (resp.rstrip("."), self._announced_size)
                self._announced_size = None
            if log:
                log.write("< %s\n" % resp)
            return super().respond(resp, *a, **kw)

        def cut_listing(self, path):
            """The data connection is lost before the listing's first byte,
            for each folder's first --cut-listings listings."""
            listed[path] = listed.get(path, 0) + 1
            if listed[path] > args.cut_listings:
                return False
            self.respond("150 Here comes the directory listing.")
            channel = self.data_channel or self._dtp_acceptor
            if channel is not None:
                channel.close()
            self.respond("426 Connection closed; transfer aborted.")
            return True

        def ftp_LIST(self, path):
            if args.refuse_list:
                # Some servers list only with MLSD.
                self.respond('500 Command "LIST" not understood.')
                return
            if self.cut_listing(path):
                return
            return super().ftp_LIST(path)

        def ftp_MLSD(self, path):
            if args.refuse_mlsd:
                # As vsftpd answers it.
                self.respond("500 Unknown command.")
                return
            if self.cut_listing(path):
                return
            return super().ftp_MLSD(path)

        def ftp_QUIT(self, line):
            if args.mute_quit:
                return   # neither answers nor closes, like a hung archive
            return super().ftp_QUIT(line)

        def ftp_RETR(self, file):
            delay = slow_files.get(os.path.basename(file))
            if delay:
                # Later than the others, without holding up the whole server.
                self.ioloop.call_later(delay / 1000.0, self.retr_now, file)
                return None
            return self.retr_now(file)

        def retr_now(self, file):
            try:
                size = self.fs.getsize(file)
            except (OSError, Exception):
                size = None
            if size is None or not self.fs.isfile(file):
                return super().ftp_RETR(file)   # replies 550
            self._announced_size = size
            if args.stall:
                # Opens the transfer, then never sends a byte.
                self.respond("150 File status okay. About to open data connection.")
                return file
            cut = args.drop_after is not None and args.drop_after < size
            if cut and args.drop_first:
                # Only each file's first tries are cut.
                tries[file] = tries.get(file, 0) + 1
                cut = tries[file] <= args.drop_first
            if cut:
                with open(file, "rb") as f:
                    head = f.read(args.drop_after)
                # The data connection closes early, yet the server still
                # reports success.
                self.push_dtp_data(head, isproducer=False, cmd="RETR")
                return file
            return super().ftp_RETR(file)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--drop-after", type=int, default=None)
    parser.add_argument("--drop-first", type=int, default=0)
    parser.add_argument("--stall", action="store_true")
    parser.add_argument("--mute-quit", action="store_true")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--log")
    parser.add_argument("--mute", action="store_true")
    parser.add_argument("--no-size", action="store_true", help="never announce the size")
    parser.add_argument("--huge", type=int, default=0, help="entries listed in any folder named huge")
    parser.add_argument("--huge-folder", default="huge", help="the name of the huge folders")
    parser.add_argument("--tls-required", action="store_true", help="with --tls: refuse plain FTP")
    parser.add_argument("--implicit-tls", action="store_true", help="with --tls: TLS from the first byte (ftps://)")
    parser.add_argument("--trickle", type=int, default=0, help="bytes per second on data connections")
    parser.add_argument("--max-per-ip", type=int, default=0, help="connections per address")
    parser.add_argument("--refuse-first", type=int, default=0, help="greet this many with 421")
    parser.add_argument("--refuse-list", action="store_true", help="answer LIST with 500 (MLSD still lists)")
    parser.add_argument("--refuse-mlsd", action="store_true", help="answer MLSD with 500, as vsftpd does")
    parser.add_argument("--list-clock-hours", type=float, default=None,
                        help="LIST shows times on a clock this many hours from UTC (MDTM and MLSD stay UTC)")
    parser.add_argument("--cut-listings", type=int, default=0, help="cut each folder's first N listings")
    parser.add_argument("--slow-file", action="append", metavar="NAME:MS", help="delay RETR of NAME")
    args = parser.parse_args()
    if args.mute:
        serve_mute()
        return

    global huge_entries, HUGE_FOLDER, list_clock_hours
    huge_entries = args.huge
    list_clock_hours = args.list_clock_hours
    HUGE_FOLDER = args.huge_folder
    logging.basicConfig(level=logging.DEBUG if os.environ.get("FTPDEBUG") else logging.ERROR)
    log = open(args.log, "a", buffering=1) if args.log else None

    if args.tls:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler
        base.certfile = args.tls[0]
        base.keyfile = args.tls[1]
        # Like CDDIS: no login and no data without TLS.
        base.tls_control_required = args.tls_required
        base.tls_data_required = args.tls_required
    else:
        base = FTPHandler

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(os.path.abspath(args.root))   # perm "elr": read only
    handler = make_handler(base, args, log)
    handler.authorizer = authorizer

    # With a reply delay each connection gets a thread of its own, so that
    # one connection's wait does not hold up the others, as on a real server.
    server_class = FTPServer
    if args.delay_ms:
        from pyftpdlib.servers import ThreadedFTPServer
        server_class = ThreadedFTPServer
    server = server_class(("127.0.0.1", 0), handler)
    if args.max_per_ip:
        server.max_cons_per_ip = args.max_per_ip
    print(server.address[1], flush=True)
    try:
        server.serve_forever()
    finally:
        if log:
            log.close()


if __name__ == "__main__":
    sys.exit(main())
