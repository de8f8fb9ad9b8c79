#!/usr/bin/python3
"""Delta updates end to end: the updater reads the release archive's
directory on the server and fetches only the entries that changed. Pairs of
releases made by Info-ZIP zip (stored and deflated entries, a Zip64 archive,
entries with data descriptors, a new file, a removed one, a changed file in
a subdirectory, files whose date or mode alone changed, directory entries):
after a delta update the install equals, file by file (bytes, dates, modes),
the install a full update of the same release gives. A release with nothing
new fetches nothing beyond the directory; a server without REST gets the
full download; hostile archives fall back and never mix versions.

Usage: update_delta_test.py PROGRAM --zatool ZATOOL [--emulator WINE --samples OLD NEW] [unittest arguments]
"""
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import update_support as support
from update_support import DOWNLOAD_FAILED, PASSWORD, PRIMARY_PATH, UpdaterCase, free_port, sample_program

ZATOOL = None
EXCLUDED = {support.LOG, support.LOG + ".1", "Zelmarin.ini", "started-old.txt", "started-new.txt", ".atualizacao"}


def old_release():
    table = random.Random(7).randbytes(600 * 1024)  # stored: zip finds nothing to compress
    return {
        "BREMTALOR.EXE": (sample_program("old"), 0o755, 0),
        "dados/tabela.bin": (table, 0o644, 0),
        "dados/leia-me.txt": (("Leia-me\n" * 400).encode(), 0o644, 0),
        "dados/sub/muda.bin": (random.Random(1).randbytes(100 * 1024), 0o644, 0),
        "remover.txt": (b"sai na nova versao\n", 0o644, 0),
        "datas.txt": (b"so a data muda\n", 0o644, 0),
        "modo.txt": (b"so o modo muda\n", 0o644, 0),
        "vazio/": (None, 0o755, 0),
    }


def new_release():
    files = dict(old_release())
    files["BREMTALOR.EXE"] = (sample_program("new"), 0o755, 0)
    files["dados/sub/muda.bin"] = (random.Random(2).randbytes(110 * 1024), 0o644, 0)
    files["novo/arquivo.txt"] = (b"arquivo novo\n" * 20, 0o644, 0)
    del files["remover.txt"]
    files["datas.txt"] = (files["datas.txt"][0], 0o644, 86400)  # a day later
    files["modo.txt"] = (files["modo.txt"][0], 0o600, 0)
    files["outro-vazio/"] = (None, 0o755, 0)
    return files


def make_archive(workdir, files, how):
    """Info-ZIP zip, the .bin files stored and the others deflated: "plain",
    "zip64" (-fz), or "stream" (written to a pipe: every entry with a data
    descriptor)."""
    src = tempfile.mkdtemp(dir=workdir, prefix="src-")
    base = time.mktime(support.ENTRY_TIME + (0, 0, -1))
    for name, (data, mode, later) in files.items():
        path = os.path.join(src, name)
        if data is None:
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        os.chmod(path, mode)
        os.utime(path, (base + later, base + later))
    for root, dirs, _ in os.walk(src):
        for d in dirs:
            path = os.path.join(root, d)
            later = files.get(os.path.relpath(path, src) + "/", (None, 0, 0))[2]
            os.utime(path, (base + later, base + later))
    archive = os.path.join(tempfile.mkdtemp(dir=workdir, prefix="release-"), "Bremtalor.zip")
    names = sorted(os.listdir(src))
    if how == "stream":
        with open(archive, "wb") as out:
            subprocess.run(["zip", "-q", "-r", "-X", "-n", ".bin", "-"] + names, cwd=src, check=True, stdout=out)
    else:
        subprocess.run(["zip", "-q", "-r", "-X", "-n", ".bin"] + (["-fz"] if how == "zip64" else []) + [archive] +
                       names, cwd=src, check=True)
    return archive


def snapshot(directory):
    """Every file and directory of an install: bytes, last-write time and
    mode of files, mode of directories."""
    tree = {}
    for root, dirs, files in os.walk(directory):
        dirs[:] = [d for d in dirs if os.path.relpath(os.path.join(root, d), directory) not in EXCLUDED]
        for name in dirs + files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, directory)
            if relative in EXCLUDED or relative.startswith("AtualizarVersaoBremtalor"):
                continue
            info = os.lstat(path)
            if stat.S_ISDIR(info.st_mode):
                tree[relative + "/"] = ("dir", stat.S_IMODE(info.st_mode))
            else:
                with open(path, "rb") as f:
                    tree[relative] = (f.read(), int(info.st_mtime), stat.S_IMODE(info.st_mode))
    return tree


def zatool(*args):
    return ([support.EMULATOR] if support.on_windows() else []) + [ZATOOL, *args]


def without_backup(tree):
    """A stale backup goes at the start of every run."""
    return {name: entry for name, entry in tree.items() if name != "Bremtalor.bkp"}


def central_directory_start(archive):
    with zipfile.ZipFile(archive) as z:
        return z.start_dir


def set_field(archive, offset, fmt, value):
    with open(archive, "r+b") as f:
        f.seek(offset)
        f.write(struct.pack(fmt, value))


class DeltaUpdate(UpdaterCase):
    def installs(self, old_archive, names, version="old"):
        """Installs made by the updater from `old_archive` (downloaded whole),
        one per name, beside the updater; `version`: its program's."""
        port = self.serve(old_archive, fault="norest")
        made = []
        for name in names:
            where = os.path.join(self.tmp, name)
            os.makedirs(where)
            support.write_executable(os.path.join(where, "Bremtalor.exe"), sample_program("old"))
            result = self.run_updater(port, free_port(), cwd=where)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("descarregado", self.read(self.appdir, support.LOG))
            marker = os.path.join(where, "started-%s.txt" % version)
            self.assertTrue(self.wait_for(marker))
            os.remove(marker)
            made.append(where)
        return made

    def update(self, where, port):
        result = self.run_updater(port, free_port(), cwd=where)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(DOWNLOAD_FAILED, result.stderr)
        return result

    def log_of_last_run(self):
        log = self.read(self.appdir, support.LOG)
        return log[log.rfind("início: "):]

    def server_log(self, log):
        with open(log) as f:
            return [line.strip() for line in f]

    def test_a_delta_update_gives_the_install_a_full_update_gives(self):
        for how in ("plain", "zip64", "stream"):
            with self.subTest(how):
                work = tempfile.mkdtemp(dir=self.tmp, prefix=how + "-")
                old = make_archive(work, old_release(), how)
                new = make_archive(work, new_release(), how)
                delta, full = self.installs(old, [how + "-delta", how + "-full"])
                self.update(full, self.serve(new, fault="norest"))
                self.assertIn("o servidor recusou REST", self.log_of_last_run())
                self.assertIn("descarregado", self.log_of_last_run())
                log = os.path.join(work, "server.log")
                self.update(delta, self.serve(new, log=log))
                ran = self.log_of_last_run()
                self.assertIn("trechos buscados", ran)
                self.assertNotIn("descarregado", ran)
                self.assert_started("new", delta)
                self.assertEqual(snapshot(delta), snapshot(full))
                self.assertNotIn(PASSWORD, self.read(self.appdir, support.LOG))
                # Beyond the tail that holds the directory, nothing of the
                # unchanged table (larger than all the rest) was fetched.
                with zipfile.ZipFile(new) as z:
                    table = z.getinfo("dados/tabela.bin")
                tail = os.path.getsize(new) - 65600
                rests = [int(c.split()[1]) for c in self.server_log(log) if c.startswith("REST")]
                self.assertIn(tail, rests)
                self.assertGreater(len(rests), 1)
                for offset in rests[rests.index(tail) + 1:]:
                    self.assertFalse(table.header_offset <= offset < table.header_offset + table.compress_size,
                                     "fetched from the unchanged table at %d" % offset)

    def test_nothing_changed_fetches_nothing_beyond_the_directory(self):
        work = tempfile.mkdtemp(dir=self.tmp)
        release = make_archive(work, new_release(), "plain")
        (where,) = self.installs(release, ["install"], "new")
        before = without_backup(snapshot(where))
        log = os.path.join(work, "server.log")
        self.update(where, self.serve(release, log=log))
        self.assertIn("nada a descarregar", self.log_of_last_run())
        self.assert_started("new", where)
        self.assertEqual(snapshot(where), before)
        size = os.path.getsize(release)
        first = min(central_directory_start(release), size - 65600)
        commands = self.server_log(log)
        self.assertEqual(len([c for c in commands if c.startswith("RETR")]), 1)
        for command in commands:
            if command.startswith("REST"):
                self.assertGreaterEqual(int(command.split()[1]), first)

    def test_more_than_half_of_the_archive_changed_downloads_it_whole(self):
        work = tempfile.mkdtemp(dir=self.tmp)
        old = make_archive(work, old_release(), "plain")
        files = new_release()
        files["dados/tabela.bin"] = (random.Random(9).randbytes(600 * 1024), 0o644, 0)
        (where,) = self.installs(old, ["install"])
        self.update(where, self.serve(make_archive(work, files, "plain")))
        ran = self.log_of_last_run()
        self.assertIn("atualização parcial impossível: mais da metade do arquivo mudou", ran)
        self.assertIn("descarregado", ran)
        self.assert_started("new", where)
        with open(os.path.join(where, "dados", "tabela.bin"), "rb") as f:
            self.assertEqual(f.read(), files["dados/tabela.bin"][0])

    def test_a_release_made_on_ms_dos_is_up_to_date_once_installed(self):
        # No Unix modes: the program's execute bit comes from the updater.
        work = tempfile.mkdtemp(dir=self.tmp)
        release = support.python_zip_release(work, [("BREMTALOR.EXE", sample_program("new"), None),
                                                    ("dados/", b"", None),
                                                    ("dados/tabela.bin", random.Random(3).randbytes(300 * 1024), None)])
        (where,) = self.installs(release, ["install"], "new")
        self.update(where, self.serve(release))
        self.assertIn("nada a descarregar", self.log_of_last_run())

    def test_archives_that_lie_fall_back_and_never_mix_versions(self):
        work = tempfile.mkdtemp(dir=self.tmp)
        old = make_archive(work, old_release(), "plain")
        cases = []
        with zipfile.ZipFile(make_archive(work, new_release(), "plain")) as z:
            changed = z.getinfo("dados/sub/muda.bin")
            entries = z.infolist()
            source = z.filename
            index = [e.filename for e in entries].index(changed.filename)
        # Its local header claims a longer name: the data would be read from the wrong place.
        local = os.path.join(tempfile.mkdtemp(dir=work), "Bremtalor.zip")
        shutil.copy(source, local)
        set_field(local, changed.header_offset + 26, "<H", 200)
        cases.append(("a local header that disagrees with the directory", local))
        # Its central header points past the end of the file.
        outside = os.path.join(tempfile.mkdtemp(dir=work), "Bremtalor.zip")
        shutil.copy(source, outside)
        with open(outside, "rb") as f:
            data = f.read()
        at = central_directory_start(outside)
        for _ in range(index):
            name, extra, comment = struct.unpack("<HHH", data[at + 28:at + 34])
            at += 46 + name + extra + comment
        set_field(outside, at + 42, "<I", len(data) + 1000)
        cases.append(("an entry outside the file", outside))
        for case, archive in cases:
            with self.subTest(case):
                (where,) = self.installs(old, ["install-" + str(len(os.listdir(self.tmp)))])
                before = without_backup(snapshot(where))
                result = self.run_updater(self.serve(archive), free_port(), cwd=where)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(snapshot(where), before)
                self.assert_started("old", where)
                self.assertIn(DOWNLOAD_FAILED, result.stderr)
                self.assertFalse(os.path.exists(os.path.join(where, ".atualizacao", "novo")))

    def test_zatool_lists_a_remote_archive_from_its_directory_alone(self):
        work = tempfile.mkdtemp(dir=self.tmp)
        release = make_archive(work, new_release(), "zip64")
        log = os.path.join(work, "server.log")
        port = self.serve(release, log=log)
        url = "ftp://airdsira8:%s@127.0.0.1:%d/%s/Bremtalor.zip" % (PASSWORD, port, PRIMARY_PATH)
        listed = subprocess.run(zatool("l", url), capture_output=True, text=True, timeout=60)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertNotIn(PASSWORD, listed.stdout)
        with zipfile.ZipFile(release) as z:
            for info in z.infolist():
                self.assertIn(info.filename, listed.stdout)
        self.assertIn("%d entries" % len(z.infolist()), listed.stdout)
        retrs = [c for c in self.server_log(log) if c.startswith("RETR")]
        self.assertEqual(len(retrs), 1)
        missing = subprocess.run(zatool("l", url.replace("Bremtalor.zip", "nada.zip")), capture_output=True,
                                 text=True, timeout=60)
        self.assertEqual(missing.returncode, 3)
        self.assertNotIn(PASSWORD, missing.stderr)


def parse_arguments():
    global ZATOOL
    args = sys.argv[1:]
    at = args.index("--zatool")
    ZATOOL = os.path.abspath(args[at + 1])
    sys.argv = [sys.argv[0]] + args[:at] + args[at + 2:]
    return support.configure()


if __name__ == "__main__":
    unittest.main(argv=parse_arguments())
