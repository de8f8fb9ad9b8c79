#!/usr/bin/python3
"""The whole update of a 100 MB release over loopback, side by side with what
a script would do by hand: `curl` download + `unzip` extraction + start.

Our figure runs from the updater's start to the new program running (it
includes the one-second timer that starts the update). The peer's figure runs
from the start of curl to the new program running. Runs are interleaved;
medians are reported with the ratio ours / (peer + 1 s).

Also reported: the commit's own time (from the update log), and the bytes
each side had the file system write (getrusage's block outputs, through
/usr/bin/time): staging the release and renaming it into place writes the
data once, as unzip does, not twice.

With --zatool (the zatool of the same build), the extraction's share of the
update is reported too: the median time of `zatool x` on the same archive
(the engine the updater stages the release with), over the updater's median.

Usage: bench/update.py [--program build/release/src/app/AtualizarVersaoBremtalor] [--zatool PATH] [--runs 5]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REMOTE = "airdsira8/Web/Download"
PROGRAM = "#!/bin/sh\ntouch \"$(pwd)/started\"\n"


def make_release(workdir, megabytes):
    src = os.path.join(workdir, "release")
    os.makedirs(os.path.join(src, "dados"))
    with open(os.path.join(src, "BREMTALOR.EXE"), "w") as f:
        f.write(PROGRAM)
    os.chmod(os.path.join(src, "BREMTALOR.EXE"), 0o755)
    # Mostly incompressible program data plus text-like tables: the archive
    # comes out at about `megabytes`.
    mib = 1024 * 1024
    with open(os.path.join(src, "dados", "binario.dat"), "wb") as f:
        f.write(os.urandom(megabytes * mib * 9 // 10))
    line = b"Registro de exemplo com texto que se repete bastante, 0123456789\n"
    with open(os.path.join(src, "dados", "texto.txt"), "wb") as f:
        f.write(line * (megabytes * mib // 2 // len(line)))
    server_root = os.path.join(workdir, "server")
    os.makedirs(os.path.join(server_root, REMOTE))
    archive = os.path.join(server_root, REMOTE, "Bremtalor.zip")
    subprocess.run(["zip", "-q", "-r", archive, "BREMTALOR.EXE", "dados"], cwd=src, check=True)
    return server_root, archive


def wait_for(path, limit=300):
    end = time.monotonic() + limit
    while not os.path.exists(path):
        if time.monotonic() > end:
            raise RuntimeError("the new program was not started")
        time.sleep(0.002)
    return time.monotonic()


def fresh_dir(workdir, name):
    d = os.path.join(workdir, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    with open(os.path.join(d, "Bremtalor.exe"), "w") as f:
        f.write(PROGRAM)
    return d


BLOCK = 512  # getrusage's block outputs


def timed(command, cwd, env=None):
    """Runs `command` under /usr/bin/time; returns the bytes it had written."""
    report = os.path.join(cwd, ".outputs")
    subprocess.run(["/usr/bin/time", "-o", report, "-f", "%O"] + command, cwd=cwd, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        blocks = int(f.read().split()[-1])
    os.remove(report)
    return blocks * BLOCK


def run_ours(program, workdir, port):
    d = fresh_dir(workdir, "ours")
    shutil.copy(program, d)
    with open(os.path.join(d, "Zelmarin.ini"), "w") as f:
        f.write("[Atualizacao]\nServidorPrincipal=127.0.0.1:%d\nServidorReserva=127.0.0.1:1\n" % port)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    start = time.monotonic()
    written = timed(["./" + os.path.basename(program)], d, env)
    elapsed = wait_for(os.path.join(d, "started")) - start
    with open(os.path.join(d, "AtualizarVersaoBremtalor.log"), encoding="utf-8") as f:
        commit_ms = int(re.search(r"postos no lugar em (\d+) ms", f.read()).group(1))
    return elapsed, written, commit_ms


def run_peer(workdir, port):
    d = fresh_dir(workdir, "peer")
    start = time.monotonic()
    url = "ftp://airdsira8:mardek37@127.0.0.1:%d/%s/Bremtalor.zip" % (port, REMOTE)
    written = timed(["curl", "-s", "-o", "Bremtalor.zip", url], d)
    written += timed(["unzip", "-o", "-q", "Bremtalor.zip"], d)
    os.rename(os.path.join(d, "BREMTALOR.EXE"), os.path.join(d, "Bremtalor.exe"))
    subprocess.Popen(["./Bremtalor.exe"], cwd=d)
    return wait_for(os.path.join(d, "started")) - start, written


def run_zatool(zatool, archive, workdir):
    d = os.path.join(workdir, "zatool-out")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    os.sync()
    start = time.monotonic()
    subprocess.run([zatool, "x", archive, d], check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build/release/src/app/AtualizarVersaoBremtalor"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--zatool", default=None, help="the zatool of the same build: report the extraction's share")
    args = parser.parse_args()

    workdir = tempfile.mkdtemp(prefix="bench-update-")
    server = None
    try:
        server_root, archive = make_release(workdir, args.megabytes)
        server = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "scripts", "update-server"), server_root],
                                  stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline())
        ours, peer, extraction = [], [], []
        for _ in range(args.runs):
            ours.append(run_ours(args.program, workdir, port))
            peer.append(run_peer(workdir, port))
            if args.zatool:
                extraction.append(run_zatool(args.zatool, archive, workdir))
        o, p = statistics.median(r[0] for r in ours), statistics.median(r[0] for r in peer)
        o_written, p_written = statistics.median(r[1] for r in ours), statistics.median(r[1] for r in peer)
        print("archive: %.1f MB, %d runs each, interleaved" % (os.path.getsize(archive) / 1e6, args.runs))
        print("updater (start to new program running): median %.3f s" % o)
        print("curl + unzip + start:                   median %.3f s" % p)
        print("ratio updater / (peer + 1 s timer):     %.3f" % (o / (p + 1.0)))
        print("commit (renames into place):            median %d ms" % statistics.median(r[2] for r in ours))
        print("written by the updater:                 median %.1f MB" % (o_written / 1e6))
        print("written by curl + unzip:                median %.1f MB" % (p_written / 1e6))
        if extraction:
            e = statistics.median(extraction)
            print("extraction (zatool x, same archive):    median %.3f s, %.0f %% of the update" % (e, 100 * e / o))
    finally:
        if server:
            server.kill()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
