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

The peers are installed from Debian (apt-get) when missing.

Usage (from the source tree, after scripts/build.sh):
  /usr/bin/python3 bench/peers.py --vantolo BUILD/cli/vantolo-get [--vantolo before=OTHER/vantolo-get]
                                  [--runs 3] [--tasks ftp,https,h2] [--rerun] [--work DIR]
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

def ensure_peers():
    missing = [package for program, package in PEER_PACKAGES.items() if shutil.which(program) is None]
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


def vantolo_command(program, base, scratch, bundle):
    conf = os.path.join(scratch, "servers.conf")
    with open(conf, "w") as out:
        out.write("[servidores]\nrbmc = %s\nigs = %s\nglonass = %s\nsp3-mirrors =\n" % (base, base, base))
    argv = [program, "rbmc", "--estacoes", ",".join(STATIONS), "--de", DATE_FROM, "--ate", DATE_TO,
            "--config", conf, "--destino", os.path.join(scratch, "out")]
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


def run_once(argv, scratch, files):
    """Seconds of wall clock and of CPU (user + system) of one run."""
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
    out = os.path.join(scratch, "out")
    for name, size in files.items():
        path = os.path.join(out, name)
        if not os.path.isfile(path) or os.path.getsize(path) != size:
            sys.exit("%s did not store %s whole: %s" % (argv[0], name, " ".join(argv)[:300]))
    return elapsed, usage.ru_utime + usage.ru_stime


# --- the tasks -----------------------------------------------------------------

def task_programs(task, vantolos, ports, tls):
    """(label, make argv from scratch) for every program of the task."""
    ca, _, _ = tls
    bundle = os.path.join(os.path.dirname(ca), "bundle.pem")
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
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "vantolo-peers"),
                        help="the archive and certificates are kept here between runs")
    args = parser.parse_args()
    tasks = [t for t in args.tasks.split(",") if t]
    if any(t not in ("ftp", "https", "h2") for t in tasks):
        sys.exit("tasks are ftp, https and h2")
    vantolos = []
    for item in args.vantolo:
        label, _, path = item.rpartition("=")
        path = os.path.abspath(path)
        if not os.access(path, os.X_OK):
            sys.exit("no vantolo-get at %s" % path)
        vantolos.append((label or None, path))
    if "https" in tasks or "h2" in tasks:
        if os.geteuid() != 0:
            sys.exit("https and h2 need root: vantolo-get's trusted certificates are changed in a mount namespace")
    ensure_peers()
    os.makedirs(args.work, exist_ok=True)
    root, files = make_archive(args.work)
    total = sum(files.values())
    print("archive: %d files, %.0f MB (%.1f MB a file)" % (len(files), total / 1e6, total / 1e6 / len(files)))
    tls = make_certificates(args.work)

    servers = {}
    try:
        ports = {}
        if "ftp" in tasks:
            servers["ftp"] = ftp_server(root)
        if "https" in tasks:
            servers["https"] = https_server(root, tls[1], tls[2])
        if "h2" in tasks:
            servers["h2"] = nginx_server(args.work, root, tls[1], tls[2])
        ports = {name: server.port for name, server in servers.items()}
        results = {}
        for run in range(args.runs):
            for task in tasks:
                for label, command in task_programs(task, vantolos, ports, tls):
                    scratch = tempfile.mkdtemp(prefix="run-", dir=args.work)
                    try:
                        wall, cpu = run_once(command(scratch), scratch, files)
                        results.setdefault((task, label), []).append((wall, cpu))
                        print("  run %d %-6s %-32s %6.2f s  cpu %5.2f s" % (run + 1, task, label, wall, cpu),
                              flush=True)
                        if args.rerun and label.startswith("vantolo-get"):
                            wall, cpu = run_once(command(scratch), scratch, files)
                            results.setdefault((task + " rerun", label), []).append((wall, cpu))
                            print("  run %d %-6s %-32s %6.2f s  cpu %5.2f s" % (run + 1, task + " rerun", label,
                                                                                 wall, cpu), flush=True)
                    finally:
                        shutil.rmtree(scratch, ignore_errors=True)
    finally:
        for server in servers.values():
            server.stop()

    titles = {"ftp": "FTP, 50 ms a reply", "https": "HTTPS, 50 ms a reply", "h2": "nginx HTTP/2, no delay"}
    print("\nmedians of %d runs (150 files, %.0f MB)" % (args.runs, total / 1e6))
    print("%-31s %-32s %8s %8s %11s" % ("task", "program", "time s", "cpu s", "x vantolo"))
    rows = []
    for task in tasks:
        rows.append((task, titles[task]))
        if args.rerun:
            rows.append((task + " rerun", titles[task] + ", rerun"))
    for key, title in rows:
        task = key.split(" ")[0]
        reference = None
        for label, _ in task_programs(task, vantolos, {"ftp": 0, "https": 0, "h2": 0}, tls):
            if (key, label) not in results:
                continue
            runs = results[(key, label)]
            wall = statistics.median(w for w, _ in runs)
            cpu = statistics.median(c for _, c in runs)
            if reference is None:
                reference = wall
            print("%-31s %-32s %8.2f %8.2f %11.2f" % (title, label, wall, cpu, wall / reference))
    return 0


if __name__ == "__main__":
    sys.exit(main())
