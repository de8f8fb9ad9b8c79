#!/usr/bin/python3
"""End-to-end runs of the updater: the real program, a real FTP server on
loopback, a release archive made by Info-ZIP zip, and a sample
"Bremtalor.exe" that leaves a marker when started (a shell script on Linux;
on Windows a small program of the same build, in an old and a new version).

Usage: update_e2e_test.py PROGRAM [--emulator WINE --samples OLD NEW] [unittest arguments]
With --emulator the program is the Windows build, run by Wine.
"""
import argparse
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from wine_prefix import WinePrefix

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = None  # set from argv
EMULATOR = None  # Wine, for the Windows build
WINDOWS_SAMPLES = {}  # version -> the sample program of that version, for the Windows build
PRIMARY_PATH = "airdsira8/Web/Download"
FALLBACK_PATH = "Pagina/Download"
NO_CONNECTION = "Falha na conexão, verifique a conexão com a Internet e tente novamente."
DOWNLOAD_FAILED = 'Problemas ao descarregar arquivo "Bremtalor.zip"'
ENTRY_TIME = (2024, 3, 15, 10, 30, 0)


def on_windows():
    return EMULATOR is not None


def sample_program(version):
    """A stand-in for the sibling program, as bytes: records which version ran, where."""
    if on_windows():
        with open(WINDOWS_SAMPLES[version], "rb") as f:
            return f.read()
    return ("#!/bin/sh\necho %s > \"$(pwd)/started-%s.txt\"\n" % (version, version)).encode()


def write_executable(path, data):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, 0o755)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_release(workdir, corrupt=False):
    """Bremtalor.zip as the maker ships it, made by Info-ZIP zip."""
    src = os.path.join(workdir, "release-src")
    os.makedirs(os.path.join(src, "dados", "modelos"))
    write_executable(os.path.join(src, "BREMTALOR.EXE"), sample_program("new"))
    with open(os.path.join(src, "dados", "leia-me.txt"), "w") as f:
        f.write("Versão nova\n" * 50)
    with open(os.path.join(src, "dados", "modelos", "nota.txt"), "w") as f:
        f.write("modelo\n" * 200)
    stamp = time.mktime(ENTRY_TIME + (0, 0, -1))
    for root, dirs, files in os.walk(src):
        for name in files + dirs:
            os.utime(os.path.join(root, name), (stamp, stamp))
    archive = os.path.join(workdir, "Bremtalor.zip")
    subprocess.run(["zip", "-q", "-r", "-X", archive, "BREMTALOR.EXE", "dados"], cwd=src, check=True)
    if corrupt:
        with open(archive, "r+b") as f:
            data = bytearray(f.read())
            at = data.find(b"leia-me.txt") + len("leia-me.txt") + 10
            data[at] ^= 0xFF
            f.seek(0)
            f.write(data)
    return archive


class FtpServer:
    """tests/app/update_server.py (pyftpdlib) serving `root`."""

    def __init__(self, root, fault="none"):
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "..", "..", "scripts", "update-server"), root, "--fault", fault],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = int(self.proc.stdout.readline())

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


class VsftpdServer:
    """vsftpd serving `root` to the two update accounts as virtual users: a
    password file of their own, checked through a PAM service of the tests'
    own (needs root and libpam-pwdfile)."""

    PAM_SERVICE = "vsftpd-bremtalor-test"

    def __init__(self, root, workdir):
        if os.geteuid() != 0 or not os.path.exists("/usr/sbin/vsftpd"):
            raise unittest.SkipTest("vsftpd with virtual users needs root")
        os.makedirs(os.path.join(workdir, "empty"))
        passwords = os.path.join(workdir, "passwd")
        with open(passwords, "w") as f:
            for user in ("airdsira8", "to8203"):
                digest = subprocess.run(["openssl", "passwd", "-1", "mardek37"], capture_output=True, text=True,
                                        check=True).stdout.strip()
                f.write("%s:%s\n" % (user, digest))
        with open("/etc/pam.d/" + self.PAM_SERVICE, "w") as f:
            f.write("auth required pam_pwdfile.so pwdfile=%s\naccount required pam_permit.so\n" % passwords)
        self.port = free_port()
        passive = free_port()
        settings = dict(listen="YES", listen_ipv6="NO", listen_address="127.0.0.1", listen_port=self.port,
                        background="NO", anonymous_enable="NO", local_enable="YES", guest_enable="YES",
                        guest_username="ftp", local_root=root, pam_service_name=self.PAM_SERVICE,
                        write_enable="NO", pasv_enable="YES", pasv_min_port=passive, pasv_max_port=passive,
                        pasv_address="127.0.0.1", secure_chroot_dir=os.path.join(workdir, "empty"),
                        seccomp_sandbox="NO", isolate="NO", isolate_network="NO", xferlog_enable="NO",
                        nopriv_user="nobody")
        config = os.path.join(workdir, "vsftpd.conf")
        with open(config, "w") as f:
            f.writelines("%s=%s\n" % item for item in settings.items())
        self.proc = subprocess.Popen(["/usr/sbin/vsftpd", config], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        end = time.time() + 10
        while time.time() < end:
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", self.port)) == 0:
                    return
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("vsftpd did not start")

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class UpdaterRun(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="update-e2e-")
        self.servers = []
        self.appdir = os.path.join(self.tmp, "app")
        os.makedirs(self.appdir)
        self.program = os.path.join(self.appdir, "AtualizarVersaoBremtalor" + (".exe" if on_windows() else ""))
        shutil.copy2(PROGRAM, self.program)
        self.release = make_release(self.tmp)

    def tearDown(self):
        for s in self.servers:
            s.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- helpers ---------------------------------------------------------
    def serve(self, path=PRIMARY_PATH, archive=None, fault="none", vsftpd=False):
        root = tempfile.mkdtemp(dir=self.tmp, prefix="ftproot-")
        if archive is not False:
            os.makedirs(os.path.join(root, path))
            shutil.copy(archive or self.release, os.path.join(root, path, "Bremtalor.zip"))
        if vsftpd:
            os.chmod(self.tmp, 0o755)  # the server reads as its unprivileged user
            os.chmod(root, 0o755)
            server = VsftpdServer(root, tempfile.mkdtemp(dir=self.tmp, prefix="vsftpd-"))
        else:
            server = FtpServer(root, fault)
        self.servers.append(server)
        return server.port

    def install_old_program(self, where=None):
        write_executable(os.path.join(where or self.appdir, "Bremtalor.exe"), sample_program("old"))

    def write_ini(self, primary, fallback, cwd, timeout_ms):
        with open(os.path.join(cwd, "Zelmarin.ini"), "w") as f:
            f.write("[BDados]\nTipo=Standard\nCaminho=%s\n\n" % cwd)
            f.write("[Atualizacao]\nServidorPrincipal=127.0.0.1:%d\nServidorReserva=127.0.0.1:%d\nTempoLimite=%d\n"
                    % (primary, fallback, timeout_ms))

    def run_updater(self, primary, fallback, cwd=None, timeout_ms=3000, window=False):
        """Runs the updater headless, or in its real window under a virtual X server."""
        cwd = cwd or self.appdir
        self.write_ini(primary, fallback, cwd, timeout_ms)
        run_env = dict(os.environ)
        run_env.pop("DISPLAY", None)
        command = [EMULATOR, self.program] if on_windows() else [self.program]
        if not window:
            return self.run_program(command, cwd, run_env)
        command = ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24"] + command
        if not on_windows():
            return self.run_program(command, cwd, run_env)
        prefix = WinePrefix()
        try:
            return self.run_program(command, cwd, dict(run_env, **prefix.env()))
        finally:
            prefix.close()

    def run_program(self, command, cwd, env):
        # Kept so that a later check can say what the updater printed.
        self.last_run = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                       capture_output=True, text=True, timeout=60)
        return self.last_run

    def wait_for(self, path, seconds=10):
        end = time.time() + seconds
        while time.time() < end:
            if os.path.exists(path) and os.path.getsize(path) > 0:
                return True
            time.sleep(0.05)
        return False

    def read(self, *parts):
        with open(os.path.join(*parts)) as f:
            return f.read()

    def named(self, directory, name):
        """The entries of `directory` that the program knows as `name`: on
        Windows names match without regard to letter case."""
        if not on_windows():
            return [name] if os.path.lexists(os.path.join(directory, name)) else []
        return [entry for entry in os.listdir(directory) if entry.lower() == name.lower()]

    def assert_program(self, version, directory, name):
        found = self.named(directory, name)
        self.assertEqual(len(found), 1, "no %s in %s" % (name, directory))
        with open(os.path.join(directory, found[0]), "rb") as f:
            self.assertEqual(f.read(), sample_program(version), "%s is not the %s program" % (name, version))

    def assert_started(self, version, cwd=None):
        marker = os.path.join(cwd or self.appdir, "started-%s.txt" % version)
        self.assertTrue(self.wait_for(marker), "the %s program was not started; the updater printed:\n%s" %
                        (version, self.last_run.stderr))
        if on_windows():
            self.assertIn("show mode 5", self.read(marker))  # shown and activated

    # -- cases -----------------------------------------------------------
    def test_success_replaces_backs_up_extracts_and_starts(self):
        self.install_old_program()
        result = self.run_updater(self.serve(), free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_started("new")
        self.assert_program("old", self.appdir, "Bremtalor.bkp")
        self.assert_program("new", self.appdir, "Bremtalor.exe")
        if not on_windows():  # Windows has no permission to run a file
            self.assertTrue(os.access(os.path.join(self.appdir, "Bremtalor.exe"), os.X_OK))
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "Bremtalor.zip")))
        if not on_windows():
            # Wine keeps the letter case of a name when a rename changes
            # only the case (Windows itself changes it), so under Wine the
            # new program may still be called BREMTALOR.EXE.
            self.assertFalse(os.path.exists(os.path.join(self.appdir, "BREMTALOR.EXE")))
        extracted = os.path.join(self.appdir, "dados", "modelos", "nota.txt")
        self.assertEqual(self.read(extracted), "modelo\n" * 200)
        self.assertEqual(time.localtime(os.path.getmtime(extracted))[:6], ENTRY_TIME)
        self.assertNotIn(DOWNLOAD_FAILED, result.stderr)

    def test_success_from_vsftpd(self):
        self.install_old_program()
        result = self.run_updater(self.serve(vsftpd=True), free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_started("new")
        self.assert_program("old", self.appdir, "Bremtalor.bkp")
        self.assertEqual(self.read(self.appdir, "dados", "modelos", "nota.txt"), "modelo\n" * 200)

    def test_success_in_the_real_window(self):
        if not shutil.which("xvfb-run"):
            self.skipTest("xvfb-run is not installed")
        self.install_old_program()
        result = self.run_updater(self.serve(), free_port(), window=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_started("new")
        # The terminal fallback would have printed the headline and the gauge.
        self.assertNotIn("Atualizando versão", result.stderr)

    def test_primary_down_fallback_serves_its_own_path(self):
        self.install_old_program()
        result = self.run_updater(free_port(), self.serve(path=FALLBACK_PATH))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_started("new")

    def test_both_servers_down_shows_the_message_and_touches_nothing(self):
        self.install_old_program()
        primary, fallback = free_port(), free_port()
        self.write_ini(primary, fallback, self.appdir, 3000)
        before = sorted(os.listdir(self.appdir))
        result = self.run_updater(primary, fallback)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(NO_CONNECTION, result.stderr)
        self.assertEqual(sorted(os.listdir(self.appdir)), before)

    def test_failed_downloads_restore_and_start_the_previous_program(self):
        cases = [("missing file (550)", dict(archive=False)),
                 ("truncated transfer", dict(fault="truncate")),
                 ("stalled server", dict(fault="stall"))]
        for name, server in cases:
            with self.subTest(name):
                for leftover in ("Bremtalor.bkp", "Bremtalor.zip", "started-old.txt", "Zelmarin.ini"):
                    if os.path.exists(os.path.join(self.appdir, leftover)):
                        os.remove(os.path.join(self.appdir, leftover))
                self.install_old_program()
                started = time.time()
                result = self.run_updater(self.serve(**server), free_port(), timeout_ms=2000)
                self.assertLess(time.time() - started, 30)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(DOWNLOAD_FAILED, result.stderr)
                self.assert_program("old", self.appdir, "Bremtalor.exe")
                self.assertFalse(os.path.exists(os.path.join(self.appdir, "Bremtalor.zip")))
                self.assertFalse(os.path.exists(os.path.join(self.appdir, "dados")))
                self.assert_started("old")

    def test_corrupted_entry_aborts_and_restores_the_previous_program(self):
        self.install_old_program()
        bad = os.path.join(self.tmp, "bad")
        os.makedirs(bad)
        result = self.run_updater(self.serve(archive=make_release(bad, corrupt=True)), free_port())
        self.assertIn("File processing error", result.stderr)
        self.assert_program("old", self.appdir, "Bremtalor.exe")
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "started-new.txt")))

    def test_file_without_zip_structure_is_reported_and_the_previous_program_restored(self):
        self.install_old_program()
        not_zip = os.path.join(self.tmp, "not-a-zip")
        with open(not_zip, "w") as f:
            f.write("<html>Not found</html>\n")
        result = self.run_updater(self.serve(archive=not_zip), free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Invalid archive file. - Native error: 00035", result.stderr)
        self.assert_program("old", self.appdir, "Bremtalor.exe")
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "Bremtalor.bkp")))

    def test_interrupted_earlier_run_puts_the_backup_back_first(self):
        write_executable(os.path.join(self.appdir, "Bremtalor.bkp"), sample_program("old"))
        result = self.run_updater(self.serve(), free_port())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_started("new")
        self.assert_program("old", self.appdir, "Bremtalor.bkp")

    def test_started_from_another_directory(self):
        workdir = os.path.join(self.tmp, "work")
        os.makedirs(workdir)
        self.install_old_program(workdir)
        result = self.run_updater(self.serve(), free_port(), cwd=workdir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_started("new", cwd=workdir)
        self.assert_program("old", workdir, "Bremtalor.bkp")
        self.assertTrue(os.path.exists(os.path.join(workdir, "dados", "leia-me.txt")))
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "Bremtalor.zip")))
        self.assertFalse(os.path.exists(os.path.join(workdir, "Bremtalor.zip")))


def parse_arguments():
    global PROGRAM, EMULATOR
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("program")
    parser.add_argument("--emulator")
    parser.add_argument("--samples", nargs=2, metavar=("OLD", "NEW"))
    known, rest = parser.parse_known_args()
    if bool(known.emulator) != bool(known.samples):
        parser.error("--emulator and --samples go together")
    PROGRAM = os.path.abspath(known.program)
    EMULATOR = known.emulator
    if known.samples:
        WINDOWS_SAMPLES.update(old=os.path.abspath(known.samples[0]), new=os.path.abspath(known.samples[1]))
    return [sys.argv[0]] + rest


if __name__ == "__main__":
    unittest.main(argv=parse_arguments())
