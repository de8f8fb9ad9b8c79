#!/usr/bin/python3
"""Delta updates against full ones: a release of 100 MB in 200 files, of
which one file of 5 MB changed, side by side:

  full        the updater downloads the whole archive (the server refuses
              REST, as a server without ranges does)
  delta       the updater reads the archive's directory on the server and
              fetches the changed entry alone (the installed files' digests
              cached by an earlier run, as after any delta update)
  delta cold  the same without the cache: every installed file is read once
  up to date  the install already is the release: the directory only

Bytes are those on the wire: everything runs in a network namespace of its
own (unshare, as root), whose loopback counters see only the FTP server and
the updater. Wall time runs from the updater's start to the new program
running (it includes the one-second timer that starts the update). Runs are
interleaved; medians are reported.

Usage: bench/update_delta.py [--program build/release/src/app/AtualizarVersaoBremtalor] [--runs 5]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

from update_signed import tx_bytes

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REMOTE = "airdsira8/Web/Download"
FILES = 200
MIB = 1024 * 1024


def program_text(version):
    return "#!/bin/sh\n# %s\ntouch \"$(pwd)/started\"\n" % version


def make_release(workdir, name, previous=None):
    """200 files, 100 MB in all (incompressible), one of them 5 MiB; with
    `previous` (a release's name), every file but the program and that one
    is the previous release's."""
    src = os.path.join(workdir, name)
    os.makedirs(os.path.join(src, "dados"))
    with open(os.path.join(src, "BREMTALOR.EXE"), "w") as f:
        f.write(program_text(name))
    os.chmod(os.path.join(src, "BREMTALOR.EXE"), 0o755)
    each = (100 * MIB - 5 * MIB) // (FILES - 2)
    for i in range(FILES - 2):
        table = os.path.join(src, "dados", "tabela%03d.dat" % i)
        if previous:
            shutil.copy(os.path.join(workdir, previous, "dados", "tabela%03d.dat" % i), table)
        else:
            with open(table, "wb") as f:
                f.write(os.urandom(each))
    with open(os.path.join(src, "dados", "grande.dat"), "wb") as f:
        f.write(os.urandom(5 * MIB))
    stamp = time.time() - 86400
    for root, dirs, files in os.walk(src):
        for entry in dirs + files:
            os.utime(os.path.join(root, entry), (stamp, stamp))
    archive = os.path.join(workdir, name + ".zip")
    subprocess.run(["zip", "-q", "-r", "-X", archive, "BREMTALOR.EXE", "dados"], cwd=src, check=True)
    return archive


def serve(workdir, archive, fault):
    root = tempfile.mkdtemp(dir=workdir, prefix="server-")
    os.makedirs(os.path.join(root, REMOTE))
    shutil.copy(archive, os.path.join(root, REMOTE, "Bremtalor.zip"))
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "scripts", "update-server"), root,
                               "--fault", fault], stdout=subprocess.PIPE, text=True)
    return server, int(server.stdout.readline())


def update(program, install, port):
    """One run of the updater in `install`: (bytes on the wire, seconds)."""
    shutil.copy2(program, install)
    with open(os.path.join(install, "Zelmarin.ini"), "w") as f:
        f.write("[Atualizacao]\nServidorPrincipal=127.0.0.1:%d\nServidorReserva=127.0.0.1:1\n" % port)
    marker = os.path.join(install, "started")
    if os.path.exists(marker):
        os.remove(marker)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    before = tx_bytes()
    start = time.monotonic()
    subprocess.run([os.path.join(install, os.path.basename(program))], cwd=install, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600,
                   check=True)
    while not os.path.exists(marker):
        if time.monotonic() - start > 60:
            raise RuntimeError("the program was not started in " + install)
        time.sleep(0.002)
    elapsed = time.monotonic() - start
    time.sleep(0.2)  # the last FIN and ACK
    return tx_bytes() - before, elapsed


def copy_install(template, workdir, name):
    target = os.path.join(workdir, name)
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(template, target, symlinks=True)  # copy2: dates kept, so the cache holds
    return target


def log_of(install):
    with open(os.path.join(install, "AtualizarVersaoBremtalor.log"), encoding="utf-8") as f:
        return f.read()


def inside(args):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    workdir = tempfile.mkdtemp(prefix="update-delta-bench-")
    servers = []
    try:
        v1, v2 = make_release(workdir, "v1"), make_release(workdir, "v2", "v1")
        with_v1, v1_port = serve(workdir, v1, "none")
        v2_full, full_port = serve(workdir, v2, "norest")
        v2_delta, delta_port = serve(workdir, v2, "none")
        servers += [with_v1, v2_full, v2_delta]
        # The installs: v1 as a full update leaves it, with and without the
        # digests a delta run keeps; and v2.
        cold = os.path.join(workdir, "cold")
        os.makedirs(cold)
        with open(os.path.join(cold, "Bremtalor.exe"), "w") as f:
            f.write(program_text("v0"))
        os.chmod(os.path.join(cold, "Bremtalor.exe"), 0o755)
        update(args.program, cold, v1_port)
        warm = copy_install(cold, workdir, "warm")
        update(args.program, warm, v1_port)  # nothing changed: the digests are computed and kept
        assert "nada a descarregar" in log_of(warm)
        current = copy_install(warm, workdir, "current")
        update(args.program, current, delta_port)
        cases = [("full", cold, full_port), ("delta", warm, delta_port), ("delta cold", cold, delta_port),
                 ("up to date", current, delta_port)]
        results = {name: [] for name, _, _ in cases}
        for _ in range(args.runs):
            for name, template, port in cases:
                install = copy_install(template, workdir, "run")
                results[name].append(update(args.program, install, port))
                if name.startswith("delta"):
                    assert "trechos buscados" in log_of(install), log_of(install)
        with zipfile.ZipFile(v2) as z:
            directory = os.path.getsize(v2) - z.start_dir
        print("archive %d bytes in %d files, one of 5 MiB changed; central directory and end records %d bytes"
              % (os.path.getsize(v2), FILES, directory))
        print("bytes on the wire (loopback frames) and wall time (start to new program running), median of %d:"
              % args.runs)
        full_bytes = statistics.median(r[0] for r in results["full"])
        for name, _, _ in cases:
            moved = statistics.median(r[0] for r in results[name])
            seconds = statistics.median(r[1] for r in results[name])
            print("  %-11s %12d bytes (%7.4f of full)  %7.3f s" % (name, moved, moved / full_bytes, seconds))
        print("up to date, beyond directory + 64 KiB: %d bytes"
              % (statistics.median(r[0] for r in results["up to date"]) - directory - 65536))
    finally:
        for server in servers:
            server.kill()
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "src", "app",
                                                          "AtualizarVersaoBremtalor"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return inside(args)
    if not os.path.exists(args.program):
        sys.exit("no %s: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF && "
                 "ninja -C build/release" % args.program)
    command = ["unshare", "--net", sys.executable, os.path.abspath(__file__), "--inside", "--program",
               os.path.abspath(args.program), "--runs", str(args.runs)]
    sys.exit(subprocess.run(command).returncode)


if __name__ == "__main__":
    main()
