#!/usr/bin/python3
"""Listing a large archive: `zatool l` against Info-ZIP's `unzip -l`.

Makes an archive of many small entries (100,000 by default) and one whose
central headers carry extra fields of thousands of empty blocks (a directory
of about 13 MB), then lists each with both tools in interleaved rounds (the
order alternates each round) and reports the median wall time and the median
peak resident memory of each, beside the size of the central directory and
the bound zatool's memory must stay within (3 times the directory + 8 MiB).

usage: bench/zatool_list.py [--zatool PATH] [--entries N] [--rounds N]
Needs /usr/bin/time (Debian package "time") for the memory figures.
The default zatool is the one of the release build in build/release:
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  ninja -C build/release zatool
"""

import argparse
import os
import statistics
import struct
import subprocess
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_archive(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(entries):
            z.writestr("dir%03d/file%06d.txt" % (i // 1000, i), b"entry %d\n" % i)


def make_flood(path, entries=200):
    """Central extra fields of 16,383 empty 4-byte blocks each."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(entries):
            info = zipfile.ZipInfo("flood%04d.txt" % i)
            info.extra = b"\xfe\xca\x00\x00" * 16383
            z.writestr(info, b"x")


def directory_size(path):
    with open(path, "rb") as f:
        f.seek(-22, os.SEEK_END)
        return struct.unpack("<I", f.read(22)[12:16])[0]


def run_once(command):
    """Wall time in seconds and peak resident memory in KiB of one run.

    The peak comes from /usr/bin/time, whose child starts from a small
    process: a child forked straight from this script would count this
    script's own memory as its peak.
    """
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(command), done.stderr.decode()))
    return elapsed, int(done.stderr.split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zatool", default=os.path.join(ROOT, "build", "release", "tools", "zatool", "zatool"))
    parser.add_argument("--entries", type=int, default=100000)
    parser.add_argument("--rounds", type=int, default=11)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        archives = {"%d entries" % args.entries: os.path.join(work, "many.zip"),
                    "extra-field flood": os.path.join(work, "flood.zip")}
        make_archive(archives["%d entries" % args.entries], args.entries)
        make_flood(archives["extra-field flood"])
        for label, archive in archives.items():
            tools = {"zatool l": [args.zatool, "l", archive], "unzip -l": ["unzip", "-l", archive]}
            for command in tools.values():  # warm the page cache
                run_once(command)
            results = {name: [] for name in tools}
            names = list(tools)
            for round_ in range(args.rounds):
                for name in (names if round_ % 2 == 0 else names[::-1]):
                    results[name].append(run_once(tools[name]))
            report(label, os.path.getsize(archive), directory_size(archive), args.rounds, results)


def report(label, size, directory, rounds, results):
    bound = 3 * directory + 8 * 1024 * 1024
    print("%s: archive %.1f MiB, central directory %.1f MiB, %d rounds, interleaved" %
          (label, size / 2**20, directory / 2**20, rounds))
    for name, runs in results.items():
        wall = statistics.median(r[0] for r in runs)
        memory = statistics.median(r[1] for r in runs)
        print("  %-9s median %7.1f ms   peak RSS %8.1f MiB" % (name, wall * 1000, memory / 1024))
    zatool = statistics.median(r[1] for r in results["zatool l"]) * 1024
    print("  zatool l peak RSS / bound (3 x directory + 8 MiB = %.1f MiB): %.2f" % (bound / 2**20, zatool / bound))
    ratio = statistics.median(r[0] for r in results["zatool l"]) / statistics.median(r[0] for r in results["unzip -l"])
    print("  zatool l / unzip -l time: %.2f" % ratio)


if __name__ == "__main__":
    main()
