#!/usr/bin/python3
"""vantolo-get beside Debian's own download programs, on loopback.

A month of five stations' daily zips (150 files of RINEX-like text, 1-2 MB
each) fetched by each program in turn from:

  ftp    the tests' FTP server, waiting 50 ms before every reply
         (peers: lftp mget -P 2, curl --parallel --parallel-max 2; both are
         given the files' names, where vantolo-get lists each day's folder)
  https  the tests' HTTPS server, waiting 50 ms before every reply
         (peers: curl --parallel --parallel-max 2, aria2c -j 2 -x 2, lftp mget -P 2)
  h2     nginx with HTTP/2 and no delay
         (peers: curl --parallel, and with --parallel-max 2)

  rover  a 2-hour rover at 1 s and its three bases, 27 files of 15 minutes
         at 1 s (RINEX 3, Compact RINEX gzipped) from the tests' FTP server
         waiting 50 ms before every reply: `vantolo-get sessao --rover`
         against the script a geodesist would write (curl --parallel
         --parallel-max 2 of the files by name, gunzip, and RTKLIB's convbin
         joining each station's pieces and cutting them to the rover's span).
         The script's Compact RINEX decoding is not timed: crx2rnx is not in
         Debian, so convbin reads the pieces decoded beforehand (by
         vantolo-get descompactar). It is also handed the rover's span and
         the three stations, where vantolo-get reads them from the rover's
         file and the network map. Both must cut the same epochs.
  rover-https  the same over the tests' HTTPS server

With --rerun, each vantolo-get runs a second time into the folder it has
just filled (its record of whole files kept): every file is there, so the
rerun is the 30 days' listings ("<task> rerun" in the table).

Every program gets two connections at most, as vantolo-get's defaults
allow, except curl --parallel on h2 (its own default). The runs are
interleaved and each figure is the median of --runs; "x vantolo" is a
program's time over the first vantolo-get's. Every run must store all 150
files whole, or the script stops.

vantolo-get trusts only the system's certificates: it runs in a mount
namespace of its own (unshare -m, as root) where the system's bundle has
the benchmark's authority appended.

The peers are installed from Debian (apt-get) when missing. The rover's
archive is written by vantolo_bench_rover_archive, beside vantolo-get in
the build (BUILD/bench/), or --archive-writer.

Usage (from the source tree, after scripts/build.sh):
  /usr/bin/python3 bench/peers.py --vantolo BUILD/cli/vantolo-get [--vantolo before=OTHER/vantolo-get]
                                  [--runs 3] [--tasks ftp,https,h2,rover,rover-https] [--rerun] [--work DIR]
"""

import argparse
import io
import os
import random
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from concurrent.futures import ProcessPoolExecutor

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUPPORT = os.path.join(SOURCE, "tests", "support")
PYTHON = "/usr/bin/python3"

STATIONS = ["alar", "bepa", "brft", "poal", "vico"]
YEAR = 2016
FIRST_DAY = 245          # 2016-09-01
DAYS = 30
DATE_FROM, DATE_TO = "2016-09-01", "2016-09-30"
RBMC = "informacoes_sobre_posicionamento_geodesico/rbmc/dados"
DELAY_MS = 50
CONNECTIONS = 2

PEER_PACKAGES = {"lftp": "lftp", "aria2c": "aria2", "nginx": "nginx-light"}
ROVER_PACKAGES = {"convbin": "rtklib", "curl": "curl"}

# The rover's archive (bench/rover_archive.cpp): 2024-01-01, pieces from
# 00:00 to 03:00, the rover from 00:07:30 to 02:07:29 GPS.
ROVER_STATIONS = ["BRAZ", "BRSB", "GOAN"]
ROVER_NAME = "ROVR00BRA_R_20240010007_02H_01S_MO.rnx"
ROVER_FIRST, ROVER_LAST = "2024/01/01 00:07:30", "2024/01/01 02:07:29"
ROVER_EPOCHS = 7200
ROVER_PIECES = ["%02d%02d" % divmod(minutes, 60) for minutes in range(0, 2 * 60 + 15, 15)]
ONE_SECOND = "informacoes_sobre_posicionamento_geodesico/rbmc/dados_RINEX3_1s"
ROVER_TASKS = ("rover", "rover-https")
ROVER_FETCH_ONLY = "its curl alone (download only)"


# --- the archive -----------------------------------------------------------

def observation_text(seed, target_bytes):
    """A RINEX 2 observation file's shape: a header, then epochs of
    satellites with seven observables of random digits."""
    rng = random.Random(seed)
    digits = bytes(rng.getrandbits(8) % 10 + 48 for _ in range(1 << 16))
    out = io.BytesIO()
    out.write(b"     2.11           OBSERVATION DATA    M (MIXED)           RINEX VERSION / TYPE\n")
    out.write(b"     7    C1    L1    L2    P2    C2    S1    S2            # / TYPES OF OBSERV\n")
    out.write(b"                                                            END OF HEADER\n")
    at = 0
    epoch = 0
    while out.tell() < target_bytes:
        hours, rest = divmod(epoch * 15, 3600)
        minutes, seconds = divmod(rest, 60)
        sats = 8 + rng.randrange(5)
        names = "".join("G%02d" % rng.randrange(1, 33) for _ in range(sats))
        out.write((" 16  9  1 %2d %2d %10.7f  0 %2d%s\n" % (hours % 24, minutes, seconds, sats, names[:36])).encode())
        for _ in range(sats):
            fields = []
            for _ in range(5):
                start = rng.randrange(len(digits) - 14)
                chunk = digits[start:start + 12]
                fields.append(b" " + chunk[:9] + b"." + chunk[9:12] + b" " + chunk[11:12])
                at += 1
            out.write(b"".join(fields) + b"\n")
            out.write(b" " + digits[at % 60000:at % 60000 + 9] + b".123 7   "
                      + digits[(at * 7) % 60000:(at * 7) % 60000 + 2] + b".000\n")
        epoch += 1
    return out.getvalue()


def day_zip(station, day, target_bytes):
    name = "%s%03d1" % (station, day)
    text = observation_text("%s%d" % (station, day), target_bytes)
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        archive.writestr(name + ".16o", text)
    return name + ".zip", buffer.getvalue()


def write_day(args):
    root, station, day = args
    rng = random.Random("%s%d" % (station, day))
    name, data = day_zip(station, day, rng.randrange(3_000_000, 5_000_000))
    folder = os.path.join(root, RBMC, str(YEAR), "%03d" % day)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)
    return name, len(data)


def make_archive(work):
    """The archive, made once per work folder: {name: size}."""
    root = os.path.join(work, "archive")
    index = os.path.join(work, "archive.txt")
    if os.path.exists(index):
        with open(index) as listed:
            return root, dict((line.split()[0], int(line.split()[1])) for line in listed)
    shutil.rmtree(root, ignore_errors=True)
    jobs = [(root, station, FIRST_DAY + d) for d in range(DAYS) for station in STATIONS]
    with ProcessPoolExecutor() as pool:
        files = dict(pool.map(write_day, jobs))
    for folder, _, _ in os.walk(root):
        os.chmod(folder, 0o755)
    with open(index + ".new", "w") as listed:
        for name, size in sorted(files.items()):
            listed.write("%s %d\n" % (name, size))
    os.rename(index + ".new", index)
    return root, files


def file_paths():
    return ["%s/%d/%03d/%s%03d1.zip" % (RBMC, YEAR, FIRST_DAY + d, s, FIRST_DAY + d)
            for d in range(DAYS) for s in STATIONS]


def rover_piece_paths():
    """The pieces that cover the rover's span, as the geodesist names them."""
    return ["%s/2024/001/%s/%s00BRA_R_2024001%s_15M_01S_MO.crx.gz" % (ONE_SECOND, hhmm[:2], station, hhmm)
            for hhmm in ROVER_PIECES for station in ROVER_STATIONS]


def make_rover_archive(work, writer, vantolo):
    """The rover's archive, its file and the pieces decoded beforehand for
    the script, made once per work folder: (root, rover, decoded)."""
    folder = os.path.join(work, "rover")
    root, rover, decoded = (os.path.join(folder, n) for n in ("archive", ROVER_NAME, "decoded"))
    done = os.path.join(folder, "done")
    if os.path.exists(done):
        return root, rover, decoded
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(decoded)
    if not writer or not os.access(writer, os.X_OK):
        sys.exit("no vantolo_bench_rover_archive at %s (give --archive-writer)" % writer)
    subprocess.run([writer, root, rover], stdout=subprocess.DEVNULL, check=True)
    decode_for_script(root, rover_piece_paths(), decoded, vantolo)
    open(done, "w").close()
    return root, rover, decoded


def decode_for_script(root, piece_paths, decoded, vantolo):
    """The script's pieces decoded beforehand into decoded (crx2rnx is not
    in Debian), and the archive made readable to the servers."""
    for path in piece_paths:
        shutil.copy(os.path.join(root, path), decoded)
    pieces = sorted(os.path.join(decoded, n) for n in os.listdir(decoded))
    subprocess.run([vantolo, "descompactar", *pieces], stdout=subprocess.DEVNULL, check=True)
    for name in os.listdir(decoded):
        if not name.endswith(".rnx"):
            os.remove(os.path.join(decoded, name))
    if len(os.listdir(decoded)) != len(pieces):
        sys.exit("the pieces did not all decode in %s" % decoded)
    for path, _, _ in os.walk(root):
        os.chmod(path, 0o755)


def epochs_of(path):
    """Observation epochs of a RINEX 3 file (flags 0 and 1)."""
    count = 0
    with open(path, "rb") as text:
        for line in text:
            if line.startswith(b"> ") and line[31:32] in (b"0", b"1"):
                count += 1
    return count


# --- the day task: a 24-hour session at 1 s, no reply delay ------------------
#
#   day  three stations' 1 s pieces of 15 minutes for a whole day (RINEX 3,
#        Compact RINEX gzipped, as the RBMC serves them at 1 s) from the
#        tests' FTP server with no reply delay: `vantolo-get sessao --taxa 1s`
#        of 2024-01-01 00:00 to 2024-01-02 00:00 UTC (00:00:18 to 00:00:18
#        GPS: 97 pieces a station, 291 in all, 86,401 epochs each) against
#        the script: curl --parallel --parallel-max 2 of the pieces by name,
#        gunzip, and RTKLIB's convbin cutting each station (the three at
#        once). As in the rover task, the script's Compact RINEX decoding is
#        not timed (convbin reads pieces decoded beforehand by vantolo-get
#        descompactar). Both are handed the stations (braz, goja, poal).

DAY_FIRST, DAY_LAST = "2024/01/01 00:00:18", "2024/01/02 00:00:18"
DAY_EPOCHS = 86401
DAY_STATIONS = ["BRAZ", "GOJA", "POAL"]
DAY_PIECES = [("001", "%02d%02d" % divmod(m, 60)) for m in range(0, 24 * 60, 15)] + [("002", "0000")]


def day_piece_paths():
    return ["%s/2024/%s/%s/%s00BRA_R_2024%s%s_15M_01S_MO.crx.gz" % (ONE_SECOND, day, hhmm[:2], station, day, hhmm)
            for day, hhmm in DAY_PIECES for station in DAY_STATIONS]


def day_archive(work, writer, vantolo):
    """The day's archive and its pieces decoded for the script, made once
    per work folder: (root, decoded)."""
    folder = os.path.join(work, "day")
    root, decoded = os.path.join(folder, "archive"), os.path.join(folder, "decoded")
    done = os.path.join(folder, "done")
    if not os.path.exists(done):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(decoded)
        if not writer or not os.access(writer, os.X_OK):
            sys.exit("no vantolo_bench_rover_archive at %s (give --archive-writer)" % writer)
        subprocess.run([writer, "--day", root, os.path.join(folder, "rover.rnx")], stdout=subprocess.DEVNULL,
                       check=True)
        decode_for_script(root, day_piece_paths(), decoded, vantolo)
        open(done, "w").close()
    sizes = [os.path.getsize(os.path.join(root, p)) for p in day_piece_paths()]
    print("day: %d pieces of 15 min at 1 s, %.1f MB as .crx.gz" % (len(sizes), sum(sizes) / 1e6))
    return root, decoded


def day_fetch(base, into=None):
    return (["curl", "--silent", "--show-error", "--fail", "--parallel", "--parallel-max", str(CONNECTIONS),
             "--remote-name-all"] + (["--output-dir", into] if into else [])
            + ["%s/%s" % (base, p) for p in day_piece_paths()])


def day_script(base, scratch, decoded):
    script = os.path.join(scratch, "day.sh")
    (first_day, first_time), (last_day, last_time) = DAY_FIRST.split(), DAY_LAST.split()
    with open(script, "w") as out:
        out.write("set -e\ncd '%s'\n" % os.path.join(scratch, "out"))
        out.write(" ".join("'%s'" % a for a in day_fetch(base)) + "\n")
        out.write("gunzip *.crx.gz\n")
        out.write("# crx2rnx *.crx: given, decoded beforehand in %s\n" % decoded)
        for station in DAY_STATIONS:
            out.write("convbin -r rinex -ts %s %s -te %s %s -o %s.obs '%s/%s00BRA_R_*_15M_01S_MO.rnx' 2>/dev/null &\n"
                      % (first_day, first_time, last_day, last_time, station, decoded, station))
        out.write("wait\n")
    return ["sh", script]


def day_vantolo(program, base, scratch):
    conf = os.path.join(scratch, "servers.conf")
    with open(conf, "w") as out:
        out.write("[servidores]\nrbmc = %s\nigs = %s\nglonass = %s\nsp3-mirrors =\n" % (base, base, base))
    return [program, "sessao", "--estacoes", ",".join(s.lower() for s in DAY_STATIONS), "--inicio",
            "2024-01-01 00:00", "--fim", "2024-01-02 00:00", "--fuso", "UTC", "--taxa", "1s",
            "--config", conf, "--destino", os.path.join(scratch, "out")]


def day_cut(out):
    paths = {n[:4]: os.path.join(out, n) for n in os.listdir(out) if n.endswith(".obs") or n.endswith("_MO.rnx")}
    cut = {station: epochs_of(path) for station, path in sorted(paths.items())}
    if cut != {station: DAY_EPOCHS for station in DAY_STATIONS}:
        return "cut %s, not %d epochs of %s" % (cut, DAY_EPOCHS, ", ".join(DAY_STATIONS))
    return None


def day_programs(vantolos, port, prepared):
    _, decoded = prepared
    url = "ftp://127.0.0.1:%d" % port
    programs = [("vantolo-get" + ("" if label is None else " " + label) + " sessao",
                 lambda s, p=path: day_vantolo(p, url, s)) for label, path in vantolos]
    return programs + [("script (convbin)", lambda s: day_script(url, s, decoded)),
                       (ROVER_FETCH_ONLY, lambda s: day_fetch(url, os.path.join(s, "out")))]


def day_check(label):
    if label == ROVER_FETCH_ONLY:
        return lambda out: None if len([n for n in os.listdir(out) if n.endswith(".crx.gz")]) == len(
            day_piece_paths()) else "did not store the %d pieces" % len(day_piece_paths())
    return day_cut


def day_server(prepared):
    root, _ = prepared
    return Server([PYTHON, os.path.join(SUPPORT, "ftp_server.py"), root, "--delay-ms", "0"])


# Tasks of their own beside the month's and the rover's: what each needs.
OTHER_TASKS = {
    "day": {"title": "24 h at 1 s, FTP, no delay", "packages": ROVER_PACKAGES, "prepare": day_archive,
            "server": day_server, "programs": day_programs, "check": day_check},
}


# --- servers -----------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_certificates(work):
    folder = os.path.join(work, "tls")
    ca, cert, key = (os.path.join(folder, n) for n in ("ca.pem", "server.pem", "server-key.pem"))
    if os.path.exists(cert):
        return ca, cert, key
    os.makedirs(folder, exist_ok=True)
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as out:
        out.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    new_key = ["-nodes", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"]
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", *new_key, "-keyout", os.path.join(folder, "ca-key.pem"),
                    "-out", ca, "-days", "30", "-subj", "/CN=Vantolo benchmark CA",
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
    subprocess.run(["openssl", "req", "-new", *new_key, "-keyout", key, "-out", os.path.join(folder, "server.csr"),
                    "-subj", "/CN=localhost"], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-in", os.path.join(folder, "server.csr"), "-CA", ca,
                    "-CAkey", os.path.join(folder, "ca-key.pem"), "-CAcreateserial", "-out", cert,
                    "-days", "30", "-extfile", ext], **quiet)
    # The system's authorities and ours, for vantolo-get's namespace.
    with open(os.path.join(folder, "bundle.pem"), "wb") as out:
        with open("/etc/ssl/certs/ca-certificates.crt", "rb") as system:
            out.write(system.read())
        with open(ca, "rb") as ours:
            out.write(ours.read())
    return ca, cert, key


class Server:
    def __init__(self, argv, port=None, wait_for_port=None):
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        start_new_session=True)
        if port is None:
            line = self.process.stdout.readline()
            if not line.strip().isdigit():
                self.stop()
                sys.exit("server did not start: %s %s" % (argv, self.process.stderr.read().decode()))
            port = int(line)
        self.port = port
        if wait_for_port:
            deadline = time.time() + 10
            while time.time() < deadline:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.05)
            else:
                self.stop()
                sys.exit("server did not start: %s" % argv)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


def ftp_server(root):
    return Server([PYTHON, os.path.join(SUPPORT, "ftp_server.py"), root, "--delay-ms", str(DELAY_MS)])


def https_server(root, cert, key):
    return Server([PYTHON, os.path.join(SUPPORT, "https_server.py"), root, "--cert", cert, "--key", key,
                   "--index", "nginx", "--delay-ms", str(DELAY_MS)])


def nginx_server(work, root, cert, key):
    prefix = os.path.join(work, "nginx")
    os.makedirs(prefix, exist_ok=True)
    port = free_port()
    conf = os.path.join(prefix, "nginx.conf")
    user = "user root;\n" if os.geteuid() == 0 else ""
    with open(conf, "w") as out:
        out.write(f"""{user}worker_processes 2;
daemon off;
master_process on;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log warn;
events {{ worker_connections 256; }}
http {{
    access_log off;
    sendfile on;
    client_body_temp_path {prefix}/body;
    proxy_temp_path {prefix}/proxy;
    fastcgi_temp_path {prefix}/fastcgi;
    uwsgi_temp_path {prefix}/uwsgi;
    scgi_temp_path {prefix}/scgi;
    server {{
        listen 127.0.0.1:{port} ssl http2;
        server_name localhost;
        ssl_certificate {cert};
        ssl_certificate_key {key};
        root {root};
        autoindex on;
    }}
}}
""")
    return Server(["nginx", "-p", prefix, "-c", conf], port=port, wait_for_port=True)


# --- the programs ------------------------------------------------------------

def ensure_peers(packages):
    missing = [package for program, package in packages.items() if shutil.which(program) is None]
    if not missing:
        return
    print("installing %s from Debian" % " ".join(missing), flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    if subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", *missing], env=env,
                      stdout=subprocess.DEVNULL).returncode != 0:
        subprocess.run(["apt-get", "update"], env=env, stdout=subprocess.DEVNULL, check=True)
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", *missing], env=env,
                       stdout=subprocess.DEVNULL, check=True)
    # The package may start its own nginx on port 80: the benchmark starts its own.
    subprocess.run(["service", "nginx", "stop"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def vantolo_command(program, base, scratch, bundle, rover=None):
    conf = os.path.join(scratch, "servers.conf")
    with open(conf, "w") as out:
        out.write("[servidores]\nrbmc = %s\nigs = %s\nglonass = %s\nsp3-mirrors =\n" % (base, base, base))
    if rover:
        argv = [program, "sessao", "--rover", rover, "--quantas", str(len(ROVER_STATIONS))]
    else:
        argv = [program, "rbmc", "--estacoes", ",".join(STATIONS), "--de", DATE_FROM, "--ate", DATE_TO]
    argv += ["--config", conf, "--destino", os.path.join(scratch, "out")]
    if base.startswith("https") and bundle:
        quoted = " ".join("'%s'" % a for a in argv)
        argv = ["unshare", "-m", "sh", "-c",
                "mount --bind '%s' /etc/ssl/certs/ca-certificates.crt && exec %s" % (bundle, quoted)]
    return argv


def lftp_command(base, scratch, ca):
    # The files by name: lftp's globs of several folders in one parallel
    # mget lose every other folder.
    names = " ".join("/" + path for path in file_paths())
    settings = ("set cmd:fail-exit yes; set net:max-retries 2; set net:connection-limit %d; "
                "set xfer:clobber yes; " % CONNECTIONS)
    if ca:
        settings += "set ssl:ca-file %s; set ssl:verify-certificate yes; " % ca
    return ["lftp", "-e", "%s mget -P %d -O %s %s; quit" % (settings, CONNECTIONS, os.path.join(scratch, "out"),
                                                            names), base]


def curl_command(base, scratch, ca, most=CONNECTIONS):
    argv = ["curl", "--silent", "--show-error", "--fail", "--parallel", "--create-dirs",
            "--output-dir", os.path.join(scratch, "out"), "--remote-name-all"]
    if most:
        argv += ["--parallel-max", str(most)]
    if ca:
        argv += ["--cacert", ca]
    return argv + ["%s/%s" % (base, path) for path in file_paths()]


def aria2_command(base, scratch, ca):
    urls = os.path.join(scratch, "urls.txt")
    with open(urls, "w") as out:
        for path in file_paths():
            out.write("%s/%s\n" % (base, path))
    return ["aria2c", "--quiet=true", "-j", str(CONNECTIONS), "-x", str(CONNECTIONS), "--max-tries=2",
            "--allow-overwrite=true", "--auto-file-renaming=false", "--ca-certificate=%s" % ca,
            "-d", os.path.join(scratch, "out"), "-i", urls]


def rover_fetch(base, ca, into=None):
    return (["curl", "--silent", "--show-error", "--fail", "--parallel", "--parallel-max", str(CONNECTIONS),
             "--remote-name-all"] + (["--cacert", ca] if ca else []) + (["--output-dir", into] if into else [])
            + ["%s/%s" % (base, p) for p in rover_piece_paths()])


def geodesist_script(base, scratch, ca, decoded):
    """The script a geodesist would write for the rover: the pieces by name,
    two at a time, then convbin per station over the decoded pieces (their
    decoding, crx2rnx's, is not timed)."""
    fetch = rover_fetch(base, ca)
    first_day, first_time = ROVER_FIRST.split()
    last_day, last_time = ROVER_LAST.split()
    script = os.path.join(scratch, "bases.sh")
    with open(script, "w") as out:
        out.write("set -e\ncd '%s'\n" % os.path.join(scratch, "out"))
        out.write(" ".join("'%s'" % a for a in fetch) + "\n")
        out.write("gunzip *.crx.gz\n")
        out.write("# crx2rnx *.crx: given, decoded beforehand in %s\n" % decoded)
        out.write("for station in %s; do\n" % " ".join(ROVER_STATIONS))
        out.write("    convbin -r rinex -ts %s %s -te %s %s -o \"$station.obs\" \\\n"
                  "        '%s/'\"$station\"'00BRA_R_*_15M_01S_MO.rnx' 2>/dev/null\n"
                  % (first_day, first_time, last_day, last_time, decoded))
        out.write("done\n")
    return ["sh", script]


def stored_whole(files):
    """The check of a month's run: every file in out/ at its size."""
    def check(out):
        for name, size in files.items():
            path = os.path.join(out, name)
            if not os.path.isfile(path) or os.path.getsize(path) != size:
                return "did not store %s whole" % name
        return None
    return check


def rover_bases(out):
    """{station: epochs} of the bases cut for the rover, by vantolo-get
    (out/ROVER/SSSS...rnx) or by the script (out/SSSS.obs)."""
    folder = os.path.join(out, ROVER_NAME[:-4])
    if os.path.isdir(folder):
        paths = {n[:4].upper(): os.path.join(folder, n) for n in os.listdir(folder)}
    else:
        paths = {n[:4]: os.path.join(out, n) for n in os.listdir(out) if n.endswith(".obs")}
    return {station: epochs_of(path) for station, path in sorted(paths.items())}


def rover_cut(out):
    """The check of a rover run: each station's base cut to the rover's span."""
    bases = rover_bases(out)
    if bases != {station: ROVER_EPOCHS for station in ROVER_STATIONS}:
        return "cut %s, not %d epochs of %s" % (bases, ROVER_EPOCHS, ", ".join(ROVER_STATIONS))
    return None


def check_of(task, label, files):
    if task in OTHER_TASKS:
        return OTHER_TASKS[task]["check"](label)
    if task not in ROVER_TASKS:
        return stored_whole(files)
    if label == ROVER_FETCH_ONLY:
        return lambda out: None if len([n for n in os.listdir(out) if n.endswith(".crx.gz")]) == len(
            rover_piece_paths()) else "did not store the %d pieces" % len(rover_piece_paths())
    return rover_cut


def run_once(argv, scratch, check):
    """Seconds of wall clock and of CPU (user + system, the children's
    included) of one run."""
    os.makedirs(os.path.join(scratch, "out"), exist_ok=True)
    env = dict(os.environ, HOME=scratch, XDG_CACHE_HOME=os.path.join(scratch, "cache"),
               XDG_CONFIG_HOME=os.path.join(scratch, "config"))
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, cwd=scratch)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace")
    if process.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (process.returncode, " ".join(argv)[:300], errors[-2000:]))
    wrong = check(os.path.join(scratch, "out"))
    if wrong:
        sys.exit("%s %s: %s" % (argv[0], wrong, " ".join(argv)[:300]))
    return elapsed, usage.ru_utime + usage.ru_stime


# --- the tasks -----------------------------------------------------------------

def task_programs(task, vantolos, ports, tls, rover=None, prepared=None):
    """(label, make argv from scratch) for every program of the task."""
    if task in OTHER_TASKS:
        return OTHER_TASKS[task]["programs"](vantolos, ports[task], prepared[task])
    ca, _, _ = tls
    bundle = os.path.join(os.path.dirname(ca), "bundle.pem")
    if task in ROVER_TASKS:
        _, rover_file, decoded = rover or (None, None, None)
        if task == "rover":
            base = "127.0.0.1:%d" % ports[task]
            url, script_ca = "ftp://" + base, None
        else:
            base = url = "https://localhost:%d" % ports[task]
            script_ca = ca
        programs = [("vantolo-get" + ("" if label is None else " " + label) + " sessao",
                     lambda s, p=path: vantolo_command(p, base, s, bundle, rover=rover_file))
                    for label, path in vantolos]
        return programs + [("script (convbin)", lambda s: geodesist_script(url, s, script_ca, decoded)),
                           (ROVER_FETCH_ONLY, lambda s: rover_fetch(url, script_ca, os.path.join(s, "out")))]
    if task == "ftp":
        base = "127.0.0.1:%d" % ports["ftp"]
        url = "ftp://" + base
        peers = [("lftp mget -P 2", lambda s: lftp_command(url, s, None)),
                 ("curl --parallel-max 2", lambda s: curl_command(url, s, None))]
    elif task == "https":
        base = url = "https://localhost:%d" % ports["https"]
        peers = [("curl --parallel-max 2", lambda s: curl_command(url, s, ca)),
                 ("aria2c -j 2 -x 2", lambda s: aria2_command(url, s, ca)),
                 ("lftp mget -P 2", lambda s: lftp_command(url, s, ca))]
    else:
        base = url = "https://localhost:%d" % ports["h2"]
        peers = [("curl --parallel", lambda s: curl_command(url, s, ca, most=None)),
                 ("curl --parallel-max 2", lambda s: curl_command(url, s, ca))]
    programs = [("vantolo-get" + ("" if label is None else " " + label),
                 lambda s, p=path: vantolo_command(p, base, s, bundle)) for label, path in vantolos]
    return programs + peers


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vantolo", action="append", required=True, metavar="[LABEL=]PATH",
                        help="a vantolo-get to measure; the first is the one the ratios compare with")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--tasks", default="ftp,https,h2")
    parser.add_argument("--rerun", action="store_true",
                        help="run each vantolo-get again over the files it stored")
    parser.add_argument("--archive-writer", metavar="PATH",
                        help="vantolo_bench_rover_archive (default: BUILD/bench/ beside the first vantolo-get)")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "vantolo-peers"),
                        help="the archives and certificates are kept here between runs")
    args = parser.parse_args()
    tasks = [t for t in args.tasks.split(",") if t]
    if any(t not in ("ftp", "https", "h2") + ROVER_TASKS + tuple(OTHER_TASKS) for t in tasks):
        sys.exit("tasks are ftp, https, h2, rover, rover-https and " + ", ".join(OTHER_TASKS))
    vantolos = []
    for item in args.vantolo:
        label, _, path = item.rpartition("=")
        path = os.path.abspath(path)
        if not os.access(path, os.X_OK):
            sys.exit("no vantolo-get at %s" % path)
        vantolos.append((label or None, path))
    if any(t in ("https", "h2", "rover-https") for t in tasks):
        if os.geteuid() != 0:
            sys.exit("https, h2 and rover-https need root: vantolo-get's trusted certificates are changed in a mount namespace")
    month_tasks = [t for t in tasks if t not in ROVER_TASKS and t not in OTHER_TASKS]
    packages = dict(PEER_PACKAGES) if month_tasks else {}
    if any(t in ROVER_TASKS for t in tasks):
        packages.update(ROVER_PACKAGES)
    for task in (t for t in tasks if t in OTHER_TASKS):
        packages.update(OTHER_TASKS[task]["packages"])
    ensure_peers(packages)
    os.makedirs(args.work, exist_ok=True)
    root, files, total, rover = None, {}, 0, None
    if month_tasks:
        root, files = make_archive(args.work)
        total = sum(files.values())
        print("archive: %d files, %.0f MB (%.1f MB a file)" % (len(files), total / 1e6, total / 1e6 / len(files)))
    writer = args.archive_writer or os.path.join(os.path.dirname(os.path.dirname(vantolos[0][1])), "bench",
                                                 "vantolo_bench_rover_archive")
    prepared = {t: OTHER_TASKS[t]["prepare"](args.work, os.path.abspath(writer), vantolos[0][1])
                for t in tasks if t in OTHER_TASKS}
    if any(t in ROVER_TASKS for t in tasks):
        rover = make_rover_archive(args.work, os.path.abspath(writer), vantolos[0][1])
        sizes = [os.path.getsize(os.path.join(rover[0], p)) for p in rover_piece_paths()]
        print("rover: 2 h at 1 s (%.1f MB of RINEX 3); its bases: %d pieces of 15 min, %.1f MB as .crx.gz"
              % (os.path.getsize(rover[1]) / 1e6, len(sizes), sum(sizes) / 1e6))
    tls = make_certificates(args.work)

    servers = {}
    try:
        if "ftp" in tasks:
            servers["ftp"] = ftp_server(root)
        if "https" in tasks:
            servers["https"] = https_server(root, tls[1], tls[2])
        if "h2" in tasks:
            servers["h2"] = nginx_server(args.work, root, tls[1], tls[2])
        if "rover" in tasks:
            servers["rover"] = ftp_server(rover[0])
        if "rover-https" in tasks:
            servers["rover-https"] = https_server(rover[0], tls[1], tls[2])
        for task in prepared:
            servers[task] = OTHER_TASKS[task]["server"](prepared[task])
        ports = {name: server.port for name, server in servers.items()}
        results = {}
        bases = {}
        for run in range(args.runs):
            for task in tasks:
                for label, command in task_programs(task, vantolos, ports, tls, rover, prepared):
                    check = check_of(task, label, files)
                    scratch = tempfile.mkdtemp(prefix="run-", dir=args.work)
                    try:
                        wall, cpu = run_once(command(scratch), scratch, check)
                        results.setdefault((task, label), []).append((wall, cpu))
                        if task in ROVER_TASKS and label != ROVER_FETCH_ONLY:
                            bases[(task, label)] = rover_bases(os.path.join(scratch, "out"))
                        print("  run %d %-11s %-32s %6.2f s  cpu %5.2f s" % (run + 1, task, label, wall, cpu),
                              flush=True)
                        if args.rerun and label.startswith("vantolo-get") and task not in ROVER_TASKS:
                            wall, cpu = run_once(command(scratch), scratch, check)
                            results.setdefault((task + " rerun", label), []).append((wall, cpu))
                            print("  run %d %-11s %-32s %6.2f s  cpu %5.2f s" % (run + 1, task + " rerun", label,
                                                                                  wall, cpu), flush=True)
                    finally:
                        shutil.rmtree(scratch, ignore_errors=True)
    finally:
        for server in servers.values():
            server.stop()

    titles = {"ftp": "FTP, 50 ms a reply", "https": "HTTPS, 50 ms a reply", "h2": "nginx HTTP/2, no delay",
              "rover": "rover, FTP, 50 ms a reply", "rover-https": "rover, HTTPS, 50 ms a reply"}
    titles.update({task: entry["title"] for task, entry in OTHER_TASKS.items()})
    print("\nmedians of %d runs" % args.runs + (" (month: 150 files, %.0f MB)" % (total / 1e6) if month_tasks else ""))
    print("%-31s %-32s %8s %8s %11s" % ("task", "program", "time s", "cpu s", "x vantolo"))
    rows = []
    for task in tasks:
        rows.append((task, titles[task]))
        if args.rerun and task not in ROVER_TASKS:
            rows.append((task + " rerun", titles[task] + ", rerun"))
    no_ports = {name: 0 for name in titles}
    for key, title in rows:
        task = key.split(" ")[0]
        reference = None
        for label, _ in task_programs(task, vantolos, no_ports, tls, rover, prepared):
            if (key, label) not in results:
                continue
            runs = results[(key, label)]
            wall = statistics.median(w for w, _ in runs)
            cpu = statistics.median(c for _, c in runs)
            if reference is None:
                reference = wall
            print("%-31s %-32s %8.2f %8.2f %11.2f" % (title, label, wall, cpu, wall / reference))
    for task in (t for t in tasks if t in ROVER_TASKS):
        print("\n%s: epochs cut per base" % titles[task])
        for (of, label), cut in sorted(bases.items()):
            if of == task:
                print("  %-32s %s" % (label, ", ".join("%s %d" % item for item in cut.items())))
        print("  the script's time leaves out its Compact RINEX decoding (crx2rnx, not in Debian: convbin reads\n"
              "  the pieces decoded beforehand) and the reading of the rover's file and of the network map")
    return 0


if __name__ == "__main__":
    sys.exit(main())
