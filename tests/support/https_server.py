#!/usr/bin/python3
"""Read-only HTTPS archive on 127.0.0.1 for tests: Python's http.server
behind TLS.

Prints the chosen port on one line of stdout, then serves until killed.
Folders are shown as the index pages real archives serve: Apache's
mod_autoindex (a table, sizes rounded as "391K") or nginx's autoindex
(a <pre>, exact sizes). Files carry Content-Length and Last-Modified.

With --login USER:PASSWORD the files under --protect behave like NASA's
Earthdata archives: a request without the session cookie is redirected to
a login host (the same server, addressed as 127.0.0.1 while the archive is
addressed as localhost), which asks for Basic credentials and redirects
back to the archive's callback; that sets the cookie and redirects to the
file. --log writes one line per request: the host, the path, and whether
an Authorization header came. --delay-ms waits before every reply, as a
distant archive does.

--hostile makes every file's answer misbehave as servers seen in the wild
do: "short" announces and sends only its first 100 bytes, "gzip" sends it
gzip-encoded (Content-Encoding) whatever was asked, "endless" sends a
chunked body that never ends; "redirect-loop" sends it to itself,
"redirect-plain" to plain http://, "redirect-bad" to no address at all.
--refuse N answers the first N requests for
files with --refuse-status (503) and "Retry-After: --retry-after".
"""

import argparse
import base64
import email.utils
import gzip
import html
import json
import os
import ssl
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

options = None
log_file = None


def rounded_size(size):
    """Apache's -S with SuppressSize off: 391K, 1.2M."""
    if size < 1024:
        return "%d" % size
    for unit in "KMGT":
        size /= 1024.0
        if size < 10:
            return "%.1f%s" % (size, unit)
        if size < 1024:
            return "%d%s" % (round(size), unit)
    return "%dP" % round(size)


def apache_page(path, folder):
    rows = []
    for name in sorted(os.listdir(folder)):
        full = os.path.join(folder, name)
        is_dir = os.path.isdir(full)
        stat = os.stat(full)
        when = time.strftime("%Y-%m-%d %H:%M", time.gmtime(stat.st_mtime + options.clock_hours * 3600))
        href = urllib.parse.quote(name) + ("/" if is_dir else "")
        size = "  - " if is_dir else rounded_size(stat.st_size)
        rows.append('<tr><td valign="top"><img src="/icons/%s.gif" alt="[%s]"></td><td><a href="%s">%s</a></td>'
                    '<td align="right">%s  </td><td align="right">%s</td><td>&nbsp;</td></tr>'
                    % ("folder" if is_dir else "compressed", "DIR" if is_dir else "   ", href,
                       html.escape(name + ("/" if is_dir else "")), when, size))
    return ("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n <head>\n"
            "  <title>Index of %s</title>\n </head>\n <body>\n<h1>Index of %s</h1>\n  <table>\n"
            "   <tr><th valign=\"top\"><img src=\"/icons/blank.gif\" alt=\"[ICO]\"></th>"
            "<th><a href=\"?C=N;O=D\">Name</a></th><th><a href=\"?C=M;O=A\">Last modified</a></th>"
            "<th><a href=\"?C=S;O=A\">Size</a></th><th><a href=\"?C=D;O=A\">Description</a></th></tr>\n"
            "   <tr><th colspan=\"5\"><hr></th></tr>\n"
            "<tr><td valign=\"top\"><img src=\"/icons/back.gif\" alt=\"[PARENTDIR]\"></td>"
            "<td><a href=\"%s\">Parent Directory</a></td><td>&nbsp;</td><td align=\"right\">  - </td>"
            "<td>&nbsp;</td></tr>\n%s\n   <tr><th colspan=\"5\"><hr></th></tr>\n</table>\n</body></html>\n"
            % (html.escape(path), html.escape(path), html.escape(os.path.dirname(path.rstrip("/")) + "/"),
               "\n".join(rows)))


def nginx_page(path, folder):
    lines = ['<a href="../">../</a>']
    names = sorted(os.listdir(folder), key=lambda n: (not os.path.isdir(os.path.join(folder, n)), n))
    for name in names:
        full = os.path.join(folder, name)
        is_dir = os.path.isdir(full)
        stat = os.stat(full)
        when = time.strftime("%d-%b-%Y %H:%M", time.gmtime(stat.st_mtime + options.clock_hours * 3600))
        shown = name + ("/" if is_dir else "")
        href = urllib.parse.quote(name) + ("/" if is_dir else "")
        size = "-" if is_dir else str(stat.st_size)
        lines.append('<a href="%s">%s</a>%s %s %19s' % (href, html.escape(shown[:50]),
                                                        " " * max(1, 51 - len(shown)), when, size))
    return ("<html>\r\n<head><title>Index of %s</title></head>\r\n<body>\r\n<h1>Index of %s</h1><hr><pre>"
            "%s\r\n</pre><hr></body>\r\n</html>\r\n" % (html.escape(path), html.escape(path), "\r\n".join(lines)))


def nginx_entries(folder):
    names = sorted(os.listdir(folder), key=lambda n: (not os.path.isdir(os.path.join(folder, n)), n))
    for name in names:
        full = os.path.join(folder, name)
        yield name, os.path.isdir(full), os.stat(full)


def nginx_json_page(path, folder):
    # As nginx's autoindex_format json writes it: one entry a line, CRLF.
    lines = []
    for name, is_dir, stat in nginx_entries(folder):
        entry = '{ "name":%s, "type":"%s", "mtime":"%s"' % (
            json.dumps(name, ensure_ascii=False), "directory" if is_dir else "file",
            email.utils.formatdate(stat.st_mtime, usegmt=True))
        lines.append(entry + ("" if is_dir else ', "size":%d' % stat.st_size) + " }")
    return "[\r\n" + ",\r\n".join(lines) + ("\r\n" if lines else "") + "]\r\n"


def nginx_xml_page(path, folder):
    lines = ['<?xml version="1.0"?>', "<list>"]
    for name, is_dir, stat in nginx_entries(folder):
        when = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(stat.st_mtime))
        if is_dir:
            lines.append('<directory mtime="%s">%s</directory>' % (when, html.escape(name)))
        else:
            lines.append('<file mtime="%s" size="%d">%s</file>' % (when, stat.st_size, html.escape(name)))
    lines.append("</list>")
    return "\r\n".join(lines) + "\r\n"


def python_page(path, folder):
    # Python's http.server: names alone, no sizes or times.
    items = "".join('<li><a href="%s">%s</a></li>\n' % (urllib.parse.quote(name), html.escape(name))
                    for name in sorted(os.listdir(folder)))
    return ("<!DOCTYPE HTML>\n<html lang=\"en\">\n<head>\n<title>Directory listing for %s</title>\n</head>\n"
            "<body>\n<h1>Directory listing for %s</h1>\n<hr>\n<ul>\n%s</ul>\n<hr>\n</body>\n</html>\n"
            % (html.escape(path), html.escape(path), items))


def login_page(path, folder):
    # What a portal answers, with 200, in place of the folder.
    return ("<html><head><title>Entrar</title></head><body><form method=\"post\">"
            "Usuário <input name=\"u\"> Senha <input name=\"p\" type=\"password\"></form></body></html>\r\n")


PAGES = {"apache": None, "nginx": None, "nginx-json": (nginx_json_page, "application/json"),
         "nginx-xml": (nginx_xml_page, "text/xml"),
         "python": (python_page, "text/html; charset=utf-8"), "login": (login_page, "text/html;charset=UTF-8")}


class Handler(BaseHTTPRequestHandler):
    server_version = "Apache"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def note(self):
        if log_file:
            with open(log_file, "a") as log:
                log.write("%s %s %s %s\n" % (self.command, self.headers.get("Host", ""), self.path,
                                             "auth" if self.headers.get("Authorization") else "-"))

    def send_plain(self, code, text, headers=()):
        body = text.encode()
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def redirect(self, where, headers=()):
        self.send_plain(302, "moved", [("Location", where)] + list(headers))

    def host_name(self):
        return self.headers.get("Host", "").rsplit(":", 1)[0]

    def login_flow(self, path):
        """The login host's and the callback's part of the flow; True when
        the request was one of them."""
        port = self.server.server_address[1]
        if self.host_name() == "127.0.0.1" and path == "/oauth/authorize":
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            expected = "Basic " + base64.b64encode(options.login.encode()).decode()
            if self.headers.get("Authorization") != expected:
                self.send_plain(401, "login", [("WWW-Authenticate", 'Basic realm="Earthdata Login"')])
                return True
            back = "https://localhost:%d/callback?code=granted&next=%s" % (
                port, urllib.parse.quote(query.get("next", ["/"])[0]))
            self.redirect(back, [("Set-Cookie", "urs_user_already_logged=yes; Path=/; Secure")])
            return True
        if path == "/callback":
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            if query.get("code", [""])[0] != "granted":
                self.send_plain(403, "no code")
                return True
            self.redirect(query.get("next", ["/"])[0], [("Set-Cookie", "archive_session=granted; Path=/; Secure")])
            return True
        return False

    def protected(self, path):
        if not options.login or not path.startswith(options.protect):
            return False
        return "archive_session=granted" not in self.headers.get("Cookie", "")

    def serve(self):
        self.note()
        if options.delay_ms:
            time.sleep(options.delay_ms / 1000.0)
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if options.login and self.login_flow(path):
            return
        if self.protected(path):
            port = self.server.server_address[1]
            self.redirect("https://127.0.0.1:%d/oauth/authorize?next=%s" % (port, urllib.parse.quote(self.path)))
            return
        local = os.path.normpath(os.path.join(options.root, path.lstrip("/")))
        if not local.startswith(os.path.normpath(options.root)) or not os.path.exists(local):
            self.send_plain(404, "Not Found")
            return
        if os.path.isdir(local):
            if not path.endswith("/"):
                self.redirect(path + "/")
                return
            kind = "text/html;charset=UTF-8"
            if PAGES[options.index]:
                make, kind = PAGES[options.index]
            else:
                make = nginx_page if options.index == "nginx" else apache_page
            page = make(path, local).encode()
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(page)
            return
        if options.refuse > 0:
            options.refuse -= 1
            self.send_plain(options.refuse_status, "busy", [("Retry-After", options.retry_after)])
            return
        if options.hostile == "redirect-loop":
            self.redirect(self.path)
            return
        if options.hostile == "redirect-plain":
            self.redirect("http://%s%s" % (self.headers.get("Host", ""), self.path))
            return
        if options.hostile == "redirect-bad":
            self.redirect("http://[::1")
            return
        with open(local, "rb") as source:
            body = source.read()
        if options.hostile == "endless":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if self.command == "HEAD":
                return
            chunk = b"%x\r\n%s\r\n" % (65536, b"\0" * 65536)
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                return
        encoded = []
        if options.hostile == "short":
            body = body[:100]
        elif options.hostile == "gzip":
            body = gzip.compress(body)
            encoded = [("Content-Encoding", "gzip")]
        self.send_response(200)
        for name, value in encoded:
            self.send_header(name, value)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", email.utils.formatdate(os.stat(local).st_mtime, usegmt=True))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        self.serve()

    def do_HEAD(self):
        self.serve()


def main():
    global options, log_file
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--index", choices=sorted(PAGES), default="apache")
    parser.add_argument("--login", default="")
    parser.add_argument("--protect", default="/")
    parser.add_argument("--log", default="")
    parser.add_argument("--delay-ms", type=int, default=0, help="wait before every reply")
    parser.add_argument("--clock-hours", type=int, default=0,
                        help="Apache's and nginx's pages show times this far from UTC, without a zone")
    parser.add_argument("--hostile", choices=["", "short", "gzip", "endless", "redirect-loop", "redirect-plain", "redirect-bad"], default="")
    parser.add_argument("--refuse", type=int, default=0, help="refuse the first N file requests")
    parser.add_argument("--refuse-status", type=int, default=503)
    parser.add_argument("--retry-after", default="1")
    options = parser.parse_args()
    log_file = options.log or None
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
