#!/usr/bin/python3
"""A 256 MiB download broken once at 50 %, resumed: ftpget --retry against
curl -C - --retry, side by side with an unbroken download by each.

The server (scripts/update-server, pyftpdlib on loopback) ends the first
transfer of each broken run at half the file; both clients then reconnect
and resume with REST. Reported: medians of interleaved runs of the wall time,
the bytes the server sent in all (half the file, then the rest from the REST
offset it was asked for), and the time against an unbroken download plus the
client's pause before resuming (1 s for both).

Usage: bench/ftp_resume.py [--ftpget build/release/tools/ftpget/ftpget] [--runs 3] [--mib 256]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAUSE_S = 1.0  # both clients wait 1 s before their first resume


class Server:
    def __init__(self, root, fault, log):
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "scripts", "update-server"), root,
                                      "--fault", fault, "--log", log], stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline())

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def run(command, out, original):
    if os.path.exists(out):
        os.remove(out)
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.monotonic() - start
    if os.path.getsize(out) != os.path.getsize(original) or subprocess.run(["cmp", "-s", out, original]).returncode:
        raise SystemExit("%s: the downloaded file differs" % command[0])
    return elapsed


def sent_bytes(log, size):
    """What the server sent: half the file on the first (broken) transfer,
    then the rest of it from the offset of the REST before each further one."""
    sent, offset, transfers = 0, 0, 0
    with open(log) as f:
        for line in f:
            if line.startswith("REST "):
                offset = int(line.split()[1])
            elif line.startswith("RETR "):
                transfers += 1
                sent += size // 2 if transfers == 1 else size - offset
                offset = 0
    os.remove(log)
    return sent


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ftpget", default=os.path.join(ROOT, "build/release/tools/ftpget/ftpget"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--mib", type=int, default=256)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="ftp-resume-")
    servers = []
    try:
        root = os.path.join(work, "root")
        os.makedirs(root)
        original = os.path.join(root, "big.bin")
        with open(original, "wb") as f:
            f.write(os.urandom(args.mib * 1024 * 1024))
        size = os.path.getsize(original)
        out = os.path.join(work, "out.bin")
        clients = {
            "ftpget": lambda url, broken: [args.ftpget] + (["--retry", "3"] if broken else []) + [url, out],
            "curl": lambda url, broken: ["curl", "-s", "-o", out] +
            (["-C", "-", "--retry", "3", "--retry-all-errors", "--retry-delay", "1"] if broken else []) + [url],
        }
        times = {(name, broken): [] for name in clients for broken in (False, True)}
        sent = {name: [] for name in clients}
        for _ in range(args.runs):
            for name, command in clients.items():
                for broken in (False, True):
                    log = os.path.join(work, "server.log")
                    if os.path.exists(log):
                        os.remove(log)
                    server = Server(root, "cutonce" if broken else "none", log)
                    servers.append(server)
                    url = "ftp://airdsira8:mardek37@127.0.0.1:%d/big.bin" % server.port
                    times[(name, broken)].append(run(command(url, broken), out, original))
                    server.stop()
                    servers.remove(server)
                    if broken:
                        sent[name].append(sent_bytes(log, size))
        print("%d MiB broken once at 50 %%, median of %d interleaved runs" % (args.mib, args.runs))
        for name in clients:
            whole = statistics.median(times[(name, False)])
            broken = statistics.median(times[(name, True)])
            print("%-7s unbroken %.2f s | broken and resumed %.2f s, x%.2f of unbroken + %.0f s pause | "
                  "bytes sent %.1f MiB (file %.1f MiB, excess %.2f MiB)" %
                  (name, whole, broken, broken / (whole + PAUSE_S), PAUSE_S,
                   statistics.median(sent[name]) / 2**20, size / 2**20, (statistics.median(sent[name]) - size) / 2**20))
    finally:
        for server in servers:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
