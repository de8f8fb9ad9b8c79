#!/usr/bin/python3
"""End-to-end runs of the updater: the real program, real FTP servers on
loopback (and a scripted one for faults real servers don't make on demand),
release archives made by Info-ZIP zip and Python's zipfile, and a sample
"Bremtalor.exe" that leaves a marker when started (a shell script on Linux;
on Windows a small program of the same build, in an old and a new version).

Every case ends in exactly the old install or exactly the new one, with the
right program started and the right message shown once.

Usage: update_e2e_test.py PROGRAM [--emulator WINE --samples OLD NEW] [--holder HOLD_FILE] [unittest arguments]
"""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import update_support as support
from update_support import (DOWNLOAD_FAILED, FALLBACK_PATH, NO_CONNECTION, NO_SPACE, PASSWORD, UpdaterCase,
                            free_port, install, new_install_files, old_install_files, on_windows, release_files,
                            sample_program, write_executable, zip_release)

HOLDER = None  # Windows: a program that holds a file open without leave to delete it


def refused_releases(workdir):
    """Releases that must not be installed, each with why: (case, archive)."""
    new = sample_program("new")
    files = release_files()

    def made(name, entries):
        directory = tempfile.mkdtemp(dir=workdir, prefix=name.replace(" ", "-") + "-")
        return support.python_zip_release(directory, entries)

    damaged_last = made("damaged last", [("BREMTALOR.EXE", new, 0o755),
                                         ("dados/leia-me.txt", files["dados/leia-me.txt"], 0o644),
                                         ("dados/modelos/nota.txt", files["dados/modelos/nota.txt"], 0o644)])
    support.damage_entry(damaged_last, "dados/modelos/nota.txt")
    damaged_backup = made("damaged backup", [("BREMTALOR.EXE", new, 0o755), ("Bremtalor.bkp", new * 4, 0o644)])
    support.damage_entry(damaged_backup, "Bremtalor.bkp")
    not_zip = os.path.join(tempfile.mkdtemp(dir=workdir), "not-a-zip")
    with open(not_zip, "w") as f:
        f.write("<html>Not found</html>\n")
    return [
        ("a damaged last entry", damaged_last),
        ("a damaged Bremtalor.bkp entry", damaged_backup),
        ("its own Bremtalor.bkp", made("own backup", [("BREMTALOR.EXE", new, 0o755),
                                                      ("Bremtalor.bkp", b"not the previous program", 0o755)])),
        ("a directory named as the program", made("program directory", [("dados/leia-me.txt", b"x", 0o644),
                                                                         ("Bremtalor.exe/", b"", 0o755)])),
        ("the update area's names", made("update area", [("BREMTALOR.EXE", new, 0o755),
                                                         (".atualizacao/diario", b"commit\n", 0o644)])),
        ("no program", made("no program", [("dados/leia-me.txt", b"only data", 0o644)])),
        ("no zip structure", not_zip),
    ]


class UpdaterRun(UpdaterCase):
    def setUp(self):
        super().setUp()
        self.release = zip_release(self.tmp, release_files())

    def install_old(self, where=None):
        install(where or self.appdir, old_install_files())

    def assert_old_kept_and_started(self):
        self.assert_install(old_install_files())
        self.assert_started("old")
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "started-new.txt")))

    def assert_new_installed_and_started(self, cwd=None):
        self.assert_install(new_install_files(), cwd)
        self.assert_program("old", cwd or self.appdir, "Bremtalor.bkp")
        self.assert_started("new", cwd)

    # -- updates that succeed ------------------------------------------
    def test_success_replaces_backs_up_extracts_and_starts(self):
        self.install_old()
        result = self.run_updater(self.serve(self.release), free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_new_installed_and_started()
        self.assertNotIn(DOWNLOAD_FAILED, result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "Bremtalor.zip")))
        extracted = os.path.join(self.appdir, "dados", "modelos", "nota.txt")
        self.assertEqual(time.localtime(os.path.getmtime(extracted))[:6], support.ENTRY_TIME)
        log = self.read(self.appdir, support.LOG)
        for step in ("conectado a 127.0.0.1", "airdsira8", "descarregado", "versão instalada", "programa iniciado"):
            self.assertIn(step, log)
        self.assertNotIn(PASSWORD, log)

    def test_success_from_vsftpd(self):
        self.install_old()
        result = self.run_updater(self.serve(self.release, vsftpd=True), free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_new_installed_and_started()

    def test_success_in_the_real_window(self):
        if not shutil.which("xvfb-run"):
            self.skipTest("xvfb-run is not installed")
        self.install_old()
        result = self.run_updater(self.serve(self.release), free_port(), window=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_started("new")
        # The terminal fallback would have printed the headline and the gauge.
        self.assertNotIn("Atualizando versão", result.stderr)

    def test_primary_down_fallback_serves_its_own_path(self):
        self.install_old()
        result = self.run_updater(free_port(), self.serve(self.release, path=FALLBACK_PATH))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_new_installed_and_started()

    def test_a_failing_quit_after_a_complete_download_does_not_decide(self):
        for fault in ("quit421", "quitmute"):
            with self.subTest(fault):
                shutil.rmtree(self.appdir)
                os.makedirs(self.appdir)
                shutil.copy2(support.PROGRAM, self.program)
                self.install_old()
                result = self.run_updater(self.serve(self.release, fault=fault), free_port(), timeout_ms=1500)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn(DOWNLOAD_FAILED, result.stderr)
                self.assertNotIn("421", result.stderr)
                self.assert_new_installed_and_started()

    def test_a_program_without_execute_bit_is_made_runnable_and_started_by_its_full_path(self):
        if on_windows():
            self.skipTest("Windows has no execute bit; the full path is checked by the case below")
        self.install_old()
        made_on_dos = support.python_zip_release(
            tempfile.mkdtemp(dir=self.tmp), [("BREMTALOR.EXE", sample_program("new"), None)] +
            [(name, data, 0o644) for name, data in release_files().items() if name != "BREMTALOR.EXE"])
        decoy = self.decoy_on_path()
        result = self.run_updater(self.serve(made_on_dos), free_port(), env={"PATH": decoy + os.pathsep + os.environ["PATH"]})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_started("new")
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "started-decoy.txt")))

    def test_no_program_in_the_install_is_not_searched_for(self):
        decoy = self.decoy_on_path()
        result = self.run_updater(self.serve(None), free_port(), env={"PATH": decoy + os.pathsep + os.environ["PATH"]})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_told_once(DOWNLOAD_FAILED)
        time.sleep(0.5)
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "started-decoy.txt")))
        self.assertIn("programa não iniciado", self.read(self.appdir, support.LOG))

    def decoy_on_path(self):
        """A directory on PATH with a Bremtalor.exe that must never run."""
        decoy = os.path.join(self.tmp, "decoy")
        if on_windows():
            write_executable(os.path.join(decoy, "Bremtalor.exe"), sample_program("old"))
        else:
            write_executable(os.path.join(decoy, "Bremtalor.exe"), b"#!/bin/sh\necho decoy > started-decoy.txt\n")
        return decoy

    def test_started_from_another_directory(self):
        workdir = os.path.join(self.tmp, "work")
        os.makedirs(workdir)
        self.install_old(workdir)
        result = self.run_updater(self.serve(self.release), free_port(), cwd=workdir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_new_installed_and_started(workdir)
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "Bremtalor.zip")))
        self.assertFalse(os.path.exists(os.path.join(workdir, "Bremtalor.zip")))

    # -- updates that do not happen ------------------------------------
    # -- over TLS ---------------------------------------------------------
    def serve_tls(self, certificate, path=support.PRIMARY_PATH, log=None):
        """A server requiring TLS with one of the test certificates; the
        install trusts the test's authority through CertificadoCA."""
        certificates = os.path.join(self.tmp, "certificates")
        if not os.path.exists(certificates):
            support.make_certificates(certificates)
        shutil.copy(os.path.join(certificates, "ca.pem"), self.appdir)
        return self.serve(self.release, path=path, log=log, tls=(os.path.join(certificates, certificate + ".pem"),
                                                                 os.path.join(certificates, certificate + ".key")))

    def run_updater_tls(self, primary, fallback, security="TLS"):
        return self.run_updater(primary, fallback, host="localhost",
                                ini="Seguranca=%s\nCertificadoCA=ca.pem\n" % security)

    def test_tls_update(self):
        self.install_old()
        primary = self.serve_tls("server")
        result = self.run_updater_tls(primary, free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_new_installed_and_started()
        self.assertIn("conectado a localhost:%d como airdsira8 (TLS)" % primary, self.read(self.appdir, support.LOG))

    def test_a_server_that_fails_verification_counts_as_unreachable(self):
        for certificate, reason in (("expired", "has expired"), ("wrongname", "is not for localhost"),
                                    ("unknown", "not signed by a trusted authority")):
            with self.subTest(certificate):
                shutil.rmtree(self.appdir)
                os.makedirs(self.appdir)
                shutil.copy2(support.PROGRAM, self.program)
                self.install_old()
                refused = self.serve_tls(certificate)
                result = self.run_updater_tls(refused, self.serve_tls("server", path=FALLBACK_PATH))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_new_installed_and_started()
                log = self.read(self.appdir, support.LOG)
                self.assertIn("falha ao conectar a localhost:%d como airdsira8: TLS: " % refused, log)
                self.assertIn(reason, log)

    def test_tls_required_from_servers_without_it_touches_nothing(self):
        self.install_old()
        logs = [os.path.join(self.tmp, name) for name in ("primary.log", "fallback.log")]
        primary = self.serve(self.release, log=logs[0])
        fallback = self.serve(self.release, path=FALLBACK_PATH, log=logs[1])
        before = support.snapshot(self.appdir)
        # Any value but Nenhuma asks for TLS: a misspelt one never turns it off.
        result = self.run_updater_tls(primary, fallback, security="tls-por-favor")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_told_once(NO_CONNECTION)
        self.assertEqual(support.snapshot(self.appdir), before)
        self.assertIn("TLS: the server does not offer it", self.read(self.appdir, support.LOG))
        for log in logs:
            commands = self.read(log)
            self.assertTrue(commands.startswith("AUTH TLS\n"), commands)
            self.assertNotIn("USER", commands)
            self.assertNotIn("PASS", commands)

    def test_both_servers_down_shows_the_message_and_touches_nothing(self):
        self.install_old()
        primary, fallback = free_port(), free_port()
        self.write_ini(primary, fallback, self.appdir, 3000)
        before = support.snapshot(self.appdir)
        result = self.run_updater(primary, fallback)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_told_once(NO_CONNECTION)
        self.assertEqual(support.snapshot(self.appdir), before)

    def test_failed_downloads_keep_and_start_the_previous_program(self):
        cases = [("missing file (550)", dict(archive=None)),
                 ("truncated transfer", dict(archive=self.release, fault="truncate")),
                 ("stalled server", dict(archive=self.release, fault="stall")),
                 ("cut short without a known size, then 226", dict(archive=self.release, fault="nosize,truncate")),
                 ("more bytes than SIZE announced", dict(archive=self.release, fault="excess"))]
        for name, server in cases:
            with self.subTest(name):
                self.fresh_old_install()
                started = time.time()
                result = self.run_updater(self.serve(**server), free_port(), timeout_ms=2000)
                self.assertLess(time.time() - started, 30)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_told_once(DOWNLOAD_FAILED)
                self.assert_old_kept_and_started()
                self.assertFalse(os.path.exists(os.path.join(self.appdir, "Bremtalor.zip")))

    def commands_seen(self, log):
        with open(log) as f:
            return [line.strip() for line in f]

    def test_a_broken_download_resumes_where_it_stopped(self):
        self.install_old()
        log = os.path.join(self.tmp, "server.log")
        size = os.path.getsize(self.release)
        result = self.run_updater(self.serve(self.release, fault="breaks", log=log), free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(DOWNLOAD_FAILED, result.stderr)
        self.assert_new_installed_and_started()
        commands = self.commands_seen(log)
        self.assertEqual([c for c in commands if c.startswith("REST")],
                         ["REST %d" % int(size * 0.3), "REST %d" % int(size * 0.6)])
        self.assertFalse(os.path.exists(os.path.join(self.appdir, support.PARTIAL)))

    def test_a_server_without_rest_gets_one_fresh_start(self):
        self.install_old()
        log = os.path.join(self.tmp, "server.log")
        result = self.run_updater(self.serve(self.release, fault="breaks,norest", log=log), free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_told_once(DOWNLOAD_FAILED)
        self.assert_old_kept_and_started()
        commands = self.commands_seen(log)
        self.assertEqual(len([c for c in commands if c.startswith("REST")]), 1)
        self.assertEqual(len([c for c in commands if c.startswith("RETR")]), 2)

    def test_a_release_changed_between_attempts_is_fetched_from_zero(self):
        self.install_old()
        log = os.path.join(self.tmp, "server.log")
        other = dict(release_files(), **{"dados/outra.txt": b"outra versao\n" * 100})
        root = tempfile.mkdtemp(dir=self.tmp, prefix="ftproot-")
        os.makedirs(os.path.join(root, support.PRIMARY_PATH))
        shutil.copy(zip_release(tempfile.mkdtemp(dir=self.tmp), other),
                    os.path.join(root, support.PRIMARY_PATH, "Bremtalor.zip.next"))
        result = self.run_updater(self.serve(self.release, fault="changes", log=log, root=root), free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_install(dict(new_install_files(), **{"dados/outra.txt": b"outra versao\n" * 100}))
        self.assertFalse([c for c in self.commands_seen(log) if c.startswith("REST")])

    def test_a_partial_download_is_kept_for_the_next_run(self):
        for changed in (False, True):
            with self.subTest("the server's file changed" if changed else "the same file"):
                self.fresh_old_install()
                root = tempfile.mkdtemp(dir=self.tmp, prefix="ftproot-")
                port = self.serve(self.release, fault="cut", root=root)
                result = self.run_updater(port, free_port())
                self.assert_told_once(DOWNLOAD_FAILED)
                partial = os.path.join(self.appdir, support.PARTIAL)
                self.assertEqual(os.path.getsize(partial), os.path.getsize(self.release) // 2)
                self.assertTrue(os.path.exists(partial + ".nota"))
                # The next run, with the server well again on the same address,
                # serving the same file (its size and date unchanged) or another.
                self.servers.pop().stop()
                other = dict(release_files(), **{"dados/outra.txt": b"outra\n"})
                archive = zip_release(tempfile.mkdtemp(dir=self.tmp), other) if changed else None
                log = os.path.join(self.tmp, "server-%s.log" % changed)
                self.serve(archive, port=port, log=log, root=root)
                result = self.run_updater(port, free_port())
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = dict(new_install_files(), **({"dados/outra.txt": b"outra\n"} if changed else {}))
                self.assert_install(expected)
                rests = [c for c in self.commands_seen(log) if c.startswith("REST")]
                self.assertEqual(rests, [] if changed else ["REST %d" % (os.path.getsize(self.release) // 2)])
                self.assertFalse(os.path.exists(partial))

    def test_a_download_cut_by_a_killed_run_is_resumed_by_the_next(self):
        if on_windows():
            self.skipTest("ending the Windows program under Wine from here would end its Wine process only")
        self.install_old()
        root = tempfile.mkdtemp(dir=self.tmp, prefix="ftproot-")
        os.makedirs(os.path.join(root, support.PRIMARY_PATH))
        served = os.path.join(root, support.PRIMARY_PATH, "Bremtalor.zip")
        shutil.copy(self.release, served)
        size, half = os.path.getsize(served), os.path.getsize(served) // 2
        modified = time.strftime("%Y%m%d%H%M%S", time.gmtime(os.path.getmtime(served)))
        # Half the file, then the data connection held open: the run is killed meanwhile.
        server = self.serve_script(support.login_script("213 %d" % size, "213 " + modified) +
                                   ["datafile %s %d 60" % (served, half)])
        self.write_ini(server.port, free_port(), self.appdir, 60000)
        run = subprocess.Popen(self.updater_command(), cwd=self.appdir, env=self.updater_env(),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        partial = os.path.join(self.appdir, support.PARTIAL)
        try:
            end = time.time() + 30
            while time.time() < end and not (os.path.exists(partial) and os.path.getsize(partial) == half):
                time.sleep(0.05)
        finally:
            run.kill()
            run.wait()
        self.assertEqual(os.path.getsize(partial), half)
        port = server.port
        self.servers.pop().stop()
        log = os.path.join(self.tmp, "server.log")
        self.serve(None, port=port, log=log, root=root)
        result = self.run_updater(port, free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_new_installed_and_started()
        self.assertEqual([c for c in self.commands_seen(log) if c.startswith("REST")], ["REST %d" % half])

    def test_a_stall_and_then_426_is_one_failure(self):
        self.install_old()
        size = os.path.getsize(self.release)
        server = self.serve_script(support.login_script("213 %d" % size) + [
            "datafile %s %d 4" % (self.release, size // 2),
            "send 426 Connection closed; transfer aborted."])
        result = self.run_updater(server.port, free_port(), timeout_ms=1500)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_told_once(DOWNLOAD_FAILED)
        self.assertNotIn("426", result.stderr)
        self.assert_old_kept_and_started()
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "Bremtalor.zip")))

    def test_refused_releases_touch_nothing(self):
        for name, archive in refused_releases(self.tmp):
            with self.subTest(name):
                self.fresh_old_install()
                result = self.run_updater(self.serve(archive), free_port())
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_told_once(DOWNLOAD_FAILED)
                self.assert_old_kept_and_started()
                self.assertIn("versão recusada", self.read(self.appdir, support.LOG))

    def test_too_little_free_space_touches_nothing(self):
        if on_windows() or os.geteuid() != 0:
            self.skipTest("a small file system of its own needs root on Linux")
        small = os.path.join(self.tmp, "small")
        os.makedirs(small)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", small]).returncode != 0:
            self.skipTest("tmpfs could not be mounted")
        try:
            self.install_old(small)
            big = zip_release(tempfile.mkdtemp(dir=self.tmp), dict(release_files(), **{"dados/grande.bin": b"\0" * 3_000_000}))
            result = self.run_updater(self.serve(big), free_port(), cwd=small)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assert_told_once(NO_SPACE)
            self.assert_install(old_install_files(), small)
            self.assert_started("old", small)
        finally:
            subprocess.run(["umount", "-l", small])

    def test_a_file_held_open_rolls_the_whole_commit_back(self):
        if not on_windows():
            self.skipTest("only Windows refuses to move a file that another program holds")
        self.install_old()
        held = os.path.join(self.appdir, "dados", "leia-me.txt")
        holder = subprocess.Popen([support.EMULATOR, HOLDER, "Z:" + held, "12"], stdout=subprocess.PIPE,
                                  env=self.updater_env())
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"holding")
            result = self.run_updater(self.serve(self.release), free_port())
        finally:
            holder.kill()
            holder.wait()
            holder.stdout.close()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("está em uso. Feche o Bremtalor e tente novamente.", result.stderr)
        self.assertIn("leia-me.txt", result.stderr)
        self.assert_old_kept_and_started()

    def fresh_old_install(self):
        for name in os.listdir(self.appdir):
            path = os.path.join(self.appdir, name)
            if path != self.program:
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        self.install_old()


def parse_arguments():
    global HOLDER
    args = support.configure()
    if "--holder" in args:
        at = args.index("--holder")
        HOLDER = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    return args


if __name__ == "__main__":
    unittest.main(argv=parse_arguments())
