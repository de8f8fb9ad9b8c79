#!/usr/bin/python3
"""Bytes on the wire of an update run, signed releases against today's:

  today          the updater without keys: every run downloads the whole archive
  new release    with keys built in, a release newer than the installed one:
                 the manifest, then the archive
  up to date     with keys built in, the installed release is the newest: the
                 manifest only (the archive is never asked for)

Everything runs in a network namespace of its own (unshare, as root), so the
loopback interface's byte counters (frames, headers included) see only the
FTP server and the updater. Medians of the runs are reported.

The signed updater is built here in BUILD_DIR-signed with a bench key pair
(made with openssl once); the unsigned one is BUILD_DIR's.

Usage: bench/update_signed.py [--build build/release] [--megabytes 20] [--runs 3]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REMOTE = "airdsira8/Web/Download"
PROGRAM = "#!/bin/sh\ntouch \"$(pwd)/started\"\n"


def build_signed(build):
    """The Release updater and release tool with a bench key built in."""
    signed = build.rstrip("/") + "-signed"
    keys = os.path.join(signed, "bench-keys")
    os.makedirs(keys, exist_ok=True)
    private, public = os.path.join(keys, "bench.pem"), os.path.join(keys, "bench.pub.pem")
    if not os.path.exists(private):
        subprocess.run(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                        private], check=True)
        subprocess.run(["openssl", "pkey", "-in", private, "-pubout", "-out", public], check=True)
    subprocess.run(["cmake", "-S", ROOT, "-B", signed, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", "-DRELEASE_PUBLIC_KEYS=" + os.path.abspath(public)], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", signed, "--target", "AtualizarVersaoBremtalor", "release"], check=True,
                   stdout=subprocess.DEVNULL)
    return (os.path.join(signed, "src", "app", "AtualizarVersaoBremtalor"),
            os.path.join(signed, "tools", "release", "release"), private)


def make_release(workdir, megabytes, tool, key):
    src = os.path.join(workdir, "release")
    os.makedirs(os.path.join(src, "dados"))
    with open(os.path.join(src, "BREMTALOR.EXE"), "w") as f:
        f.write(PROGRAM)
    os.chmod(os.path.join(src, "BREMTALOR.EXE"), 0o755)
    with open(os.path.join(src, "dados", "binario.dat"), "wb") as f:
        f.write(os.urandom(megabytes * 1024 * 1024))
    server_root = os.path.join(workdir, "server")
    os.makedirs(os.path.join(server_root, REMOTE))
    archive = os.path.join(server_root, REMOTE, "Bremtalor.zip")
    subprocess.run(["zip", "-q", "-r", archive, "BREMTALOR.EXE", "dados"], cwd=src, check=True)
    subprocess.run([tool, "sign", "--key", key, "--version", "2", archive], check=True, stdout=subprocess.DEVNULL)
    return server_root, archive


def tx_bytes():
    """Bytes sent on this namespace's loopback (/proc/net/dev is per namespace; /sys is the host's)."""
    with open("/proc/net/dev") as f:
        for line in f:
            name, _, counters = line.partition(":")
            if name.strip() == "lo":
                return int(counters.split()[8])
    raise RuntimeError("no loopback interface")


def run_update(program, workdir, port, installed_version):
    """Bytes on the wire of one update run in a fresh install."""
    app = tempfile.mkdtemp(dir=workdir, prefix="app-")
    shutil.copy2(program, app)
    with open(os.path.join(app, "Zelmarin.ini"), "w") as f:
        f.write("[Atualizacao]\nServidorPrincipal=127.0.0.1:%d\nServidorReserva=127.0.0.1:1\n" % port)
    with open(os.path.join(app, "Bremtalor.exe"), "w") as f:
        f.write(PROGRAM)
    os.chmod(os.path.join(app, "Bremtalor.exe"), 0o755)
    if installed_version:
        os.makedirs(os.path.join(app, ".atualizacao", "estado"))
        with open(os.path.join(app, ".atualizacao", "estado", "versao"), "w") as f:
            f.write("%d\n" % installed_version)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    before = tx_bytes()
    subprocess.run([os.path.join(app, os.path.basename(program))], cwd=app, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=True)
    end = time.monotonic() + 10
    while not os.path.exists(os.path.join(app, "started")) and time.monotonic() < end:
        time.sleep(0.01)
    time.sleep(0.2)  # the last FIN and ACK
    moved = tx_bytes() - before
    shutil.rmtree(app)
    return moved


def inside(args):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    workdir = tempfile.mkdtemp(prefix="update-signed-bench-")
    try:
        server_root, archive = make_release(workdir, args.megabytes, args.tool, args.key)
        server = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "scripts", "update-server"), server_root],
                                  stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline())
        cases = [("today (no keys)", args.unsigned, None), ("new release", args.signed, 1),
                 ("up to date", args.signed, 2)]
        results = {name: [] for name, _, _ in cases}
        for _ in range(args.runs):
            for name, program, version in cases:
                results[name].append(run_update(program, workdir, port, version))
        server.kill()
        archive_bytes = os.path.getsize(archive)
        manifest_bytes = os.path.getsize(os.path.splitext(archive)[0] + ".manifest")
        print("archive %d bytes, manifest %d bytes; bytes on the wire per update run (loopback frames, median of %d)"
              % (archive_bytes, manifest_bytes, args.runs))
        today = statistics.median(results["today (no keys)"])
        for name, _, _ in cases:
            moved = statistics.median(results[name])
            print("  %-16s %12d bytes  (%.4f of today's)" % (name, moved, moved / today))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--megabytes", type=int, default=20)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--unsigned", help=argparse.SUPPRESS)
    parser.add_argument("--signed", help=argparse.SUPPRESS)
    parser.add_argument("--tool", help=argparse.SUPPRESS)
    parser.add_argument("--key", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return inside(args)
    unsigned = os.path.join(args.build, "src", "app", "AtualizarVersaoBremtalor")
    if not os.path.exists(unsigned):
        sys.exit("no %s: cmake -S . -B %s -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF && ninja -C %s"
                 % (unsigned, args.build, args.build))
    signed, tool, key = build_signed(args.build)
    command = ["unshare", "--net", sys.executable, os.path.abspath(__file__), "--inside", "--unsigned", unsigned,
               "--signed", signed, "--tool", tool, "--key", key, "--megabytes", str(args.megabytes),
               "--runs", str(args.runs)]
    sys.exit(subprocess.run(command).returncode)


if __name__ == "__main__":
    main()
