#!/usr/bin/python3
"""Crash at every file operation of an update.

The updater built with the file seam runs a whole update of a small release
(several files in subdirectories, one replacing a file of the install, new
ones in new directories) and is ended right after its k-th file operation,
for every k of the update: once as a crash ends a process (what was written
stays), once as a power cut does (whatever was not pushed to the disk by a
sync is taken back first, so a missing sync shows). Each time the updater is
then started again with no server reachable: the install must be exactly the
old one or exactly the new one, byte for byte, with a program that runs and
nothing of the update left behind.

The runs for different k are independent, each in a directory of its own;
they run a few at a time (each spends most of its time in the updater's
one-second start timer).

Usage: update_crash_test.py PROGRAM_WITH_SEAM [unittest arguments]
"""
import concurrent.futures
import os
import random
import shutil
import signal
import unittest

import update_support as support
from update_support import (NO_CONNECTION, UpdaterCase, free_port, install, new_install_files, old_install_files,
                            release_files, zip_release)

PARALLEL_RUNS = 8
# Beyond the operations of the counted update: a run may take a few more (the
# download's blocks arrive as the network splits them).
MARGIN = 10


def crash_status():
    """How the seam's crash ends the process: SIGKILL, or TerminateProcess with 137."""
    return 137 if support.on_windows() else -signal.SIGKILL


class CrashRun:
    """One k: a fresh old install, the updater beside it, a crash and the next start."""

    def __init__(self, case, k, power_cut):
        self.case = case
        self.k = k
        self.power_cut = power_cut
        self.root = os.path.join(case.tmp, "%s-%d" % ("power" if power_cut else "process", k))
        self.install_dir = os.path.join(self.root, "install")
        self.program_dir = os.path.join(self.root, "program")
        self.shadow = os.path.join(self.root, "shadow")
        for path in (self.install_dir, self.program_dir, self.shadow):
            os.makedirs(path)
        install(self.install_dir, case.old_files)
        # Copied before any run starts: a program file still open for writing
        # in a process that another thread forks meanwhile can't be run.
        # Only a finished update deletes it, and nothing runs after that.
        self.program = os.path.join(self.program_dir, os.path.basename(case.program))
        shutil.copy2(support.PROGRAM, self.program)
        self.where = "crash after operation %d%s" % (k, " with a power cut" if power_cut else "")

    def run(self, primary, crash_at):
        self.case.write_ini(primary, free_port(), self.install_dir, 3000)
        seam = {"FILE_SEAM_CRASH_AT": str(crash_at), "FILE_SEAM_POWER_CUT": "1" if self.power_cut else "0",
                "FILE_SEAM_SHADOW": self.shadow, "FILE_SEAM_COUNT": os.path.join(self.root, "count")}
        return support.subprocess.run(self.case.updater_command(self.program), cwd=self.install_dir,
                                      env=self.case.updater_env(seam), stdin=support.subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=120)

    def crash_and_restart(self, server):
        """'crashed' with the install after the next start, or 'ran through'."""
        crashed = self.run(server, self.k)
        if crashed.returncode != crash_status():
            return "ran through", crashed, self.outcome()
        recovery = self.run(free_port(), 0)
        if recovery.returncode != 0 or NO_CONNECTION not in recovery.stderr:
            return "next start failed", recovery, None
        return "crashed", recovery, self.outcome()

    def outcome(self):
        """'old', 'new', or what is wrong with the install."""
        actual = support.snapshot(self.install_dir)
        left = [name for name in support.UPDATE_LEFTOVERS if os.path.lexists(os.path.join(self.install_dir, name))]
        if left:
            return "left behind: %s" % left
        if not support.on_windows() and not os.access(os.path.join(self.install_dir, "Bremtalor.exe"), os.X_OK):
            return "no runnable Bremtalor.exe"
        if support.on_windows():  # Wine may keep a name's case on a rename that changes only that
            actual = support.case_folded(actual)
        for version, files in (("old", self.case.old_files), ("new", self.case.new_files)):
            expected = support.tree_of(files)
            if actual == (support.case_folded(expected) if support.on_windows() else expected):
                return version
        return "a mixture or a loss: %s" % sorted(actual)


class CrashAtEveryFileOperation(UpdaterCase):
    """A whole archive downloaded, then staged and committed."""
    old_files = old_install_files()
    new_files = new_install_files()
    release = release_files()
    # What the log of the counted update must show.
    way = "descarregado"

    def setUp(self):
        super().setUp()
        self.server = self.serve(zip_release(self.tmp, self.release))

    def operations_of_a_whole_update(self):
        run = CrashRun(self, 0, False)
        result = run.run(self.server, 0)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(run.outcome(), "new")
        self.assertIn(self.way, self.read(run.program_dir, support.LOG))
        with open(os.path.join(run.root, "count")) as f:
            return int(f.read())

    def crash_everywhere(self, power_cut):
        count = self.operations_of_a_whole_update()
        self.assertGreater(count, 20)
        runs = [CrashRun(self, k, power_cut) for k in range(1, count + MARGIN + 1)]
        with concurrent.futures.ThreadPoolExecutor(PARALLEL_RUNS) as pool:
            results = list(pool.map(lambda run: run.crash_and_restart(self.server), runs))
        outcomes = {}
        for run, (how, process, outcome) in zip(runs, results):
            self.assertIn(how, ("crashed", "ran through"), "%s: %s" % (run.where, process.stderr))
            self.assertIn(outcome, ("old", "new"), run.where)
            if how == "ran through":
                self.assertEqual((process.returncode, outcome), (0, "new"), "%s: %s" % (run.where, process.stderr))
            outcomes.setdefault(how, set()).add(outcome)
        # Crashes before the commit leave the old install, crashes after it the new one.
        self.assertEqual(outcomes.get("crashed"), {"old", "new"})
        self.assertIn("ran through", outcomes, "the last operations did not end the update")

    def test_the_process_dies(self):
        self.crash_everywhere(power_cut=False)

    def test_the_power_fails(self):
        if support.on_windows():
            self.skipTest("the seam imitates a power cut on POSIX only; Wine does not honour write-through")
        self.crash_everywhere(power_cut=True)


# A stored table larger than all the rest, the same in the install and the
# release: only the changed entries are fetched from the archive on the server.
UNCHANGED_TABLE = {"dados/tabela.bin": random.Random(3).randbytes(300 * 1024)}


class CrashAtEveryFileOperationOfADelta(CrashAtEveryFileOperation):
    """The same where the update is a delta: the changed entries fetched by
    their byte ranges, extracted beside the unchanged files carried over."""
    old_files = {**old_install_files(), **UNCHANGED_TABLE}
    new_files = {**new_install_files(), **UNCHANGED_TABLE}
    release = {**release_files(), **UNCHANGED_TABLE}
    way = "trechos buscados"


if __name__ == "__main__":
    unittest.main(argv=support.configure())
