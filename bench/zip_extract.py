#!/usr/bin/python3
"""Extraction: `zatool x` against `unzip -o -q` (Info-ZIP), `bsdtar -xf` and
`7zz x` on three archives made by Info-ZIP zip: about 256 MB of text-like
data deflated in one entry, 20,000 small deflated files, and 256 MB stored.
Then `zatool t` against a bare zlib inflate of the same deflate data.

Every tool extracts into a fresh folder; the rounds are interleaved (the
order rotates each round) and the medians of wall time and peak memory are
reported, each time beside the fastest of the three peers and the goal for
that input. With --before, a second zatool (another build: the one before a
change) runs in the same rounds. With --syscalls, the system calls of each
zatool's run are counted once per input (strace -c -f) after the timed runs.

usage: bench/zip_extract.py [--zatool PATH] [--before PATH] [--rounds N] [--syscalls] [--work DIR]
The default zatool is the one of the release build in build/release:
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  ninja -C build/release zatool
Needs /usr/bin/time (Debian package "time"), a C compiler with zlib, and
strace for --syscalls.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MB = 1000 * 1000


def text_block(size, seed):
    rng = random.Random(seed)
    words = ["".join(rng.choice("etaoinshrdlcumwfgypbvkjxqz") for _ in range(rng.randint(2, 10)))
             for _ in range(5000)]
    out, length = [], 0
    while length < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(5, 15))) + "\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def make_inputs(work):
    """The three archives, made by Info-ZIP zip."""
    src = os.path.join(work, "src")
    os.makedirs(src)
    # Text-like data: 4 MB of random words, 64 times over (far beyond the
    # 32 KiB deflate window, so every copy compresses like fresh text).
    block = text_block(4 * MB, 1)
    with open(os.path.join(src, "text.txt"), "wb") as f:
        for _ in range(64):
            f.write(block)
    with open(os.path.join(src, "random.bin"), "wb") as f:
        f.write(os.urandom(256 * MB))
    small = os.path.join(src, "small")
    rng = random.Random(2)
    for i in range(20000):
        d = os.path.join(small, "d%03d" % (i // 200))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "f%05d.txt" % i), "wb") as f:
            start = rng.randrange(0, len(block) - 8192)
            f.write(block[start:start + rng.randint(200, 8000)])
    archives = {
        "text, 1 entry": os.path.join(work, "text.zip"),
        "20,000 small": os.path.join(work, "small.zip"),
        "stored 256 MB": os.path.join(work, "stored.zip"),
    }
    subprocess.run(["zip", "-q", "-X", archives["text, 1 entry"], "text.txt"], cwd=src, check=True)
    subprocess.run(["zip", "-q", "-X", "-r", archives["20,000 small"], "small"], cwd=src, check=True)
    subprocess.run(["zip", "-q", "-X", "-0", archives["stored 256 MB"], "random.bin"], cwd=src, check=True)
    shutil.rmtree(src)
    return archives


def run_once(command):
    """Wall time in seconds and peak resident memory in KiB of one run."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(command), done.stderr.decode()[-2000:]))
    return elapsed, int(done.stderr.split()[-1])


PEERS = ("unzip -o -q", "bsdtar -xf", "7zz x")
# At most this share of the fastest peer's time, per input.
GOALS = {"text, 1 entry": 0.6, "20,000 small": 0.9, "stored 256 MB": 1.0}
# `zatool t` against a bare zlib inflate of the same data.
TEST_GOAL = 0.5
PEAK_GOAL_MB = 32


def zatools(zatool, before):
    tools = {"zatool x": zatool}
    if before:
        tools["zatool x (before)"] = before
    return tools


def extractors(tools, archive, dest):
    commands = {name: [path, "x", archive, dest, "--overwrite", "always"] for name, path in tools.items()}
    commands.update({
        "unzip -o -q": ["unzip", "-o", "-q", archive, "-d", dest],
        "bsdtar -xf": ["bsdtar", "-xf", archive, "-C", dest],
        "7zz x": ["7zz", "x", "-y", "-bso0", "-bsp0", "-o" + dest, archive],
    })
    return commands


def syscall_counts(command):
    """Total system calls of one run, and the five most frequent (strace -c -f)."""
    with tempfile.NamedTemporaryFile(mode="r") as summary:
        subprocess.run(["strace", "-c", "-f", "-o", summary.name] + command, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        rows = []
        for line in summary.read().splitlines():
            fields = line.split()
            # % time, seconds, usecs/call, calls, [errors], name
            if len(fields) >= 5 and fields[3].isdigit() and not line.startswith("-"):
                rows.append((int(fields[3]), fields[-1]))
    total = next((calls for calls, name in rows if name == "total"), 0)
    top = sorted((r for r in rows if r[1] != "total"), reverse=True)[:5]
    return total, top


def bench(commands, rounds, before_each=lambda: None):
    names = list(commands)
    results = {name: [] for name in names}
    for name in names:  # warm the page cache
        before_each()
        run_once(commands[name])
    for round_ in range(rounds):
        shift = round_ % len(names)
        for name in names[shift:] + names[:shift]:
            before_each()
            results[name].append(run_once(commands[name]))
    return {name: (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs))
            for name, runs in results.items()}


def deflate_span(archive):
    with zipfile.ZipFile(archive) as z:
        info = z.infolist()[0]
    with open(archive, "rb") as f:
        f.seek(info.header_offset + 26)
        n, m = int.from_bytes(f.read(2), "little"), int.from_bytes(f.read(2), "little")
    return info.header_offset + 30 + n + m, info.compress_size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zatool", default=os.path.join(ROOT, "build", "release", "tools", "zatool", "zatool"))
    parser.add_argument("--before", default=None, help="another zatool to run in the same rounds")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--syscalls", action="store_true", help="count the system calls of each zatool (strace)")
    parser.add_argument("--work", default=None, help="folder for the archives and the output (default: a temporary one)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(dir=args.work) as work:
        archives = make_inputs(work)
        dest = os.path.join(work, "out")

        def fresh_dest():
            # The previous run's output goes, and reaches the disk, before the clock starts.
            shutil.rmtree(dest, ignore_errors=True)
            os.makedirs(dest)
            os.sync()

        tools = zatools(args.zatool, args.before)
        print("%-14s %-18s %10s %10s %14s" % ("archive", "tool", "median s", "peak MiB", "x fastest peer"))
        for label, archive in archives.items():
            results = bench(extractors(tools, archive, dest), args.rounds, fresh_dest)
            fastest = min(results[name][0] for name in PEERS)
            for name, (wall, peak) in results.items():
                print("%-14s %-18s %10.3f %10.1f %14.2f" % (label, name, wall, peak / 1024, wall / fastest))
            for name in tools:
                wall, peak = results[name]
                print("%-14s %-18s goal <= %.1fx fastest peer: %.2fx %s; peak %.1f MB %s" % (
                    label, name, GOALS[label], wall / fastest, "met" if wall / fastest <= GOALS[label] else "NOT MET",
                    peak * 1024 / MB, "met" if peak * 1024 / MB < PEAK_GOAL_MB else "NOT MET"))
            if args.syscalls:
                for name, path in tools.items():
                    fresh_dest()
                    total, top = syscall_counts(extractors({name: path}, archive, dest)[name])
                    print("%-14s %-18s system calls: %d (%s)" % (
                        label, name, total, ", ".join("%s %d" % (n, c) for c, n in top)))

        inflate = os.path.join(work, "zlib_inflate")
        subprocess.run(["cc", "-O2", "-o", inflate, os.path.join(ROOT, "bench", "zlib_inflate.c"), "-lz"], check=True)
        offset, length = deflate_span(archives["text, 1 entry"])
        checks = {name.replace(" x", " t"): [path, "t", archives["text, 1 entry"]] for name, path in tools.items()}
        checks["zlib inflate"] = [inflate, archives["text, 1 entry"], str(offset), str(length)]
        results = bench(checks, args.rounds)
        for name, (wall, peak) in results.items():
            print("%-14s %-18s %10.3f %10.1f" % ("text, 1 entry", name, wall, peak / 1024))
        for name in checks:
            if name != "zlib inflate":
                ratio = results[name][0] / results["zlib inflate"][0]
                print("%s / zlib inflate: %.2f (goal <= %.1f: %s)" % (
                    name, ratio, TEST_GOAL, "met" if ratio <= TEST_GOAL else "NOT MET"))


if __name__ == "__main__":
    main()
