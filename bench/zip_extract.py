#!/usr/bin/python3
"""Extraction: `zatool x` against `unzip -o -q` (Info-ZIP), `bsdtar -xf` and
`7zz x` on three archives made by Info-ZIP zip: about 256 MB of text-like
data deflated in one entry, 20,000 small deflated files, and 256 MB stored.
Then `zatool t` against a bare zlib inflate of the same deflate data.

Every tool extracts into a fresh folder; the rounds are interleaved (the
order rotates each round) and the medians of wall time and peak memory are
reported.

usage: bench/zip_extract.py [--zatool PATH] [--rounds N] [--work DIR]
The default zatool is the one of the release build in build/release:
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  ninja -C build/release zatool
Needs /usr/bin/time (Debian package "time") and a C compiler with zlib.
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


def extractors(zatool, archive, dest):
    return {
        "zatool x": [zatool, "x", archive, dest, "--overwrite", "always"],
        "unzip -o -q": ["unzip", "-o", "-q", archive, "-d", dest],
        "bsdtar -xf": ["bsdtar", "-xf", archive, "-C", dest],
        "7zz x": ["7zz", "x", "-y", "-bso0", "-bsp0", "-o" + dest, archive],
    }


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
    parser.add_argument("--rounds", type=int, default=5)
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

        print("%-14s %-12s %10s %10s   %s" % ("archive", "tool", "median s", "peak MiB", "x unzip"))
        for label, archive in archives.items():
            results = bench(extractors(args.zatool, archive, dest), args.rounds, fresh_dest)
            unzip = results["unzip -o -q"][0]
            for name, (wall, peak) in results.items():
                print("%-14s %-12s %10.3f %10.1f   %.2f" % (label, name, wall, peak / 1024, wall / unzip))

        inflate = os.path.join(work, "zlib_inflate")
        subprocess.run(["cc", "-O2", "-o", inflate, os.path.join(ROOT, "bench", "zlib_inflate.c"), "-lz"], check=True)
        offset, length = deflate_span(archives["text, 1 entry"])
        checks = {
            "zatool t": [args.zatool, "t", archives["text, 1 entry"]],
            "zlib inflate": [inflate, archives["text, 1 entry"], str(offset), str(length)],
        }
        results = bench(checks, args.rounds)
        for name, (wall, peak) in results.items():
            print("%-14s %-12s %10.3f %10.1f" % ("text, 1 entry", name, wall, peak / 1024))
        print("zatool t / zlib inflate: %.2f" % (results["zatool t"][0] / results["zlib inflate"][0]))


if __name__ == "__main__":
    main()
