#!/usr/bin/python3
"""Starts programs of this (Linux) machine for tests that run under Wine.

A Windows program under Wine can start a Linux program, but it gets no
process it can wait for, read or kill. The tests' servers (Debian's Python)
and openssl are Linux programs, so a test under Wine asks this launcher,
which runs beside Wine, to start them (tests/support/HostProcess.cpp).

Usage: host_launcher.py PORT_FILE   (writes the port it listens on there)

Per connection: the client sends one JSON line {"program": ..., "arguments":
[...]}; the launcher starts it and sends frames of a kind byte and a 4-byte
big-endian length: "S" (JSON {"error": ""} or the reason it did not start),
"O" and "E" (the program's output and error output), "X" (JSON
{"exitCode": n, "crashed": bool}), then closes. When the client closes the
connection first, the program is killed. Windows paths of Wine's drives in
the program or an argument become the Linux paths they stand for.
"""
import json
import os
import re
import selectors
import signal
import socket
import struct
import subprocess
import sys
import threading

DRIVE_PATH = re.compile(r"^([A-Za-z]):[\\/](.*)$", re.S)
CHILDREN = set()


def host_path(text):
    match = DRIVE_PATH.match(text)
    if not match:
        return text
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    drive = os.path.realpath(os.path.join(prefix, "dosdevices", match.group(1).lower() + ":"))
    return os.path.join(drive, match.group(2).replace("\\", "/"))


def send(connection, kind, data):
    try:
        connection.sendall(kind + struct.pack(">I", len(data)) + data)
        return True
    except OSError:
        return False


def serve(connection):
    with connection:
        request = b""
        while not request.endswith(b"\n"):
            chunk = connection.recv(65536)
            if not chunk:
                return
            request += chunk
        order = json.loads(request)
        command = [host_path(order["program"])] + [host_path(a) for a in order.get("arguments", [])]
        try:
            child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        except OSError as error:
            send(connection, b"S", json.dumps({"error": str(error)}).encode())
            return
        CHILDREN.add(child.pid)
        send(connection, b"S", json.dumps({"error": ""}).encode())
        selector = selectors.DefaultSelector()
        selector.register(child.stdout, selectors.EVENT_READ, b"O")
        selector.register(child.stderr, selectors.EVENT_READ, b"E")
        selector.register(connection, selectors.EVENT_READ, None)
        open_streams = 2
        client_gone = False
        while open_streams and not client_gone:
            for key, _ in selector.select():
                if key.data is None:
                    # The client sends nothing more: anything read is its close.
                    try:
                        client_gone = not connection.recv(4096)
                    except OSError:
                        client_gone = True
                    continue
                data = os.read(key.fileobj.fileno(), 65536)
                if not data:
                    selector.unregister(key.fileobj)
                    open_streams -= 1
                elif not send(connection, key.data, data):
                    client_gone = True
        if client_gone:
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except OSError:
                pass
        code = child.wait()
        CHILDREN.discard(child.pid)
        send(connection, b"X", json.dumps({"exitCode": code if code >= 0 else 0, "crashed": code < 0}).encode())


def end(signum, frame):
    # Nothing a test started outlives its run.
    for pid in list(CHILDREN):
        try:
            os.killpg(pid, signal.SIGKILL)
        except OSError:
            pass
    os._exit(0)


def main():
    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    with open(sys.argv[1] + ".part", "w") as port_file:
        port_file.write("%d\n" % listener.getsockname()[1])
    os.rename(sys.argv[1] + ".part", sys.argv[1])
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
