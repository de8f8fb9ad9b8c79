"""What the updater's end-to-end and crash tests share: the sample program,
release archives made by real tools, the FTP servers, running the updater,
and comparing installs.

A test program calls configure() with its command line first:
  PROGRAM [--emulator WINE --samples OLD NEW] [unittest arguments]
With --emulator the program is the Windows build, run by Wine.
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
PROGRAM = None  # set by configure()
EMULATOR = None  # Wine, for the Windows build
WINDOWS_SAMPLES = {}  # version -> the sample program of that version, for the Windows build
PRIMARY_PATH = "airdsira8/Web/Download"
FALLBACK_PATH = "Pagina/Download"
NO_CONNECTION = "Falha na conexão, verifique a conexão com a Internet e tente novamente."
DOWNLOAD_FAILED = 'Problemas ao descarregar arquivo "Bremtalor.zip"'
NO_SPACE = "Espaço insuficiente em disco para atualizar o Bremtalor."
PASSWORD = "mardek37"
ENTRY_TIME = (2024, 3, 15, 10, 30, 0)
LOG = "AtualizarVersaoBremtalor.log"
PARTIAL = "Bremtalor.zip.parcial"  # a download the next run may resume, and its note
# What an install comparison leaves out: files the updater itself keeps or
# makes on every run, and the markers of the sample programs.
NOT_COMPARED = {"Bremtalor.bkp", "Bremtalor.zip", LOG, LOG + ".1", "Zelmarin.ini", PARTIAL, PARTIAL + ".nota",
                "AtualizarVersaoBremtalor", "AtualizarVersaoBremtalor.exe",
                ".atualizacao/estado", "started-old.txt", "started-new.txt", "ca.pem"}
# Parts of the update area that must be gone once an update has ended.
UPDATE_LEFTOVERS = (".atualizacao/novo", ".atualizacao/anterior", ".atualizacao/diario")


def configure():
    """Reads the command line; returns what is left for unittest."""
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


def on_windows():
    return EMULATOR is not None


def sample_program(version):
    """A stand-in for the sibling program, as bytes: records which version ran, where."""
    if on_windows():
        with open(WINDOWS_SAMPLES[version], "rb") as f:
            return f.read()
    return ("#!/bin/sh\necho %s > \"$(pwd)/started-%s.txt\"\n" % (version, version)).encode()


def write_file(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def write_executable(path, data):
    write_file(path, data, 0o755)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# -- releases -----------------------------------------------------------

def release_files(version="new"):
    """The files of a release: the program, a file that replaces one of the
    old install, new files in new directories."""
    return {
        "BREMTALOR.EXE": sample_program(version),
        "dados/leia-me.txt": ("Versão %s\n" % version).encode() * 50,
        "dados/modelos/nota.txt": b"modelo\n" * 200,
    }


def old_install_files():
    """The install before the update: the old program, a file the release
    replaces, and one the release does not know (it stays)."""
    return {
        "Bremtalor.exe": sample_program("old"),
        "dados/leia-me.txt": "Versão old\n".encode() * 30,
        "extra/manter.txt": b"do usuario\n",
    }


def new_install_files():
    """The same install after the update."""
    files = dict(old_install_files())
    release = release_files()
    files["Bremtalor.exe"] = release.pop("BREMTALOR.EXE")
    files.update(release)
    return files


def install(directory, files):
    for name, data in files.items():
        if name.lower() == "bremtalor.exe":
            write_executable(os.path.join(directory, name), data)
        else:
            write_file(os.path.join(directory, name), data)


def zip_release(workdir, files, name="Bremtalor.zip"):
    """The release archive as the maker ships it, made by Info-ZIP zip from a
    tree with the entries' dates; the program is executable."""
    src = tempfile.mkdtemp(dir=workdir, prefix="release-src-")
    for arcname, data in files.items():
        path = os.path.join(src, arcname)
        if arcname.endswith("/"):
            os.makedirs(path, exist_ok=True)
        elif arcname == "BREMTALOR.EXE":
            write_executable(path, data)
        else:
            write_file(path, data)
    stamp = time.mktime(ENTRY_TIME + (0, 0, -1))
    for root, dirs, names in os.walk(src):
        for entry in names + dirs:
            os.utime(os.path.join(root, entry), (stamp, stamp))
    archive = os.path.abspath(os.path.join(workdir, name))
    subprocess.run(["zip", "-q", "-r", "-X", archive] + sorted(os.listdir(src)), cwd=src, check=True)
    return archive


def python_zip_release(workdir, entries, name="Bremtalor.zip"):
    """An archive made entry by entry with Python's zipfile, in the order
    given: (name, bytes, unix mode or None for an entry made on MS-DOS)."""
    archive = os.path.join(workdir, name)
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for arcname, data, mode in entries:
            info = zipfile.ZipInfo(arcname, ENTRY_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            if mode is None:
                info.create_system = 0
                info.external_attr = 0x10 if arcname.endswith("/") else 0x20
            else:
                info.create_system = 3
                info.external_attr = (mode << 16) | (0x10 if arcname.endswith("/") else 0)
            z.writestr(info, data)
    return archive


def damage_entry(archive, name):
    """Flips a byte inside the stored data of entry `name`."""
    with zipfile.ZipFile(archive) as z:
        info = z.getinfo(name)
    with open(archive, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_length, extra_length = int.from_bytes(f.read(2), "little"), int.from_bytes(f.read(2), "little")
        at = info.header_offset + 30 + name_length + extra_length + info.compress_size // 2
        f.seek(at)
        byte = f.read(1)
        f.seek(at)
        f.write(bytes([byte[0] ^ 0xFF]))


# -- servers ------------------------------------------------------------

class ServerProcess:
    """A server script that prints its port as its first line, stopped by killing it."""

    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = int(self.proc.stdout.readline())

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


class FtpServer(ServerProcess):
    """scripts/update-server (pyftpdlib) serving `root`, with optional faults
    (comma-separated), on a given port or a free one, logging the commands it
    receives to `log`."""

    def __init__(self, root, fault="none", port=0, log=None, tls=None, writable=False):
        command = ["/usr/bin/python3", os.path.join(ROOT, "scripts", "update-server"), root, "--fault", fault,
                   "--port", str(port)]
        super().__init__(command + (["--log", log] if log else []) + (["--tls", *tls] if tls else []) +
                         (["--writable"] if writable else []))


class ScriptedFtpServer(ServerProcess):
    """tests/net/fake_ftp_server.py playing `script` (a list of directives)."""

    def __init__(self, workdir, script):
        self.script = os.path.join(workdir, "script-%d.txt" % id(self))
        with open(self.script, "w") as f:
            f.write("\n".join(script) + "\n")
        super().__init__(["/usr/bin/python3", os.path.join(ROOT, "tests", "net", "fake_ftp_server.py"), self.script,
                          self.script + ".log"])


def login_script(size_reply, modified_reply="550 MDTM not understood"):
    """The scripted server's part up to the updater's RETR: the login, what
    the updater asks of the file (SIZE, MDTM), then the download's commands."""
    return ["send 220 ready", "expect USER", "send 331 password", "expect PASS", "send 230 in",
            "expect TYPE", "send 200 binary", "expect SIZE", "send " + size_reply, "expect MDTM",
            "send " + modified_reply,
            "expect TYPE", "send 200 binary", "expect SIZE", "send " + size_reply, "expect PASV",
            "pasv 227 Entering Passive Mode (127,0,0,1,{p1},{p2})", "expect RETR", "send 150 here it comes"]


class VsftpdServer:
    """vsftpd serving `root` to the two update accounts as virtual users: a
    password file of their own, checked through a PAM service of the tests'
    own (needs root and libpam-pwdfile). `writable`: they may upload, rename
    and delete there."""

    PAM_SERVICE = "vsftpd-bremtalor-test"

    def __init__(self, root, workdir, writable=False):
        if os.geteuid() != 0 or not os.path.exists("/usr/sbin/vsftpd"):
            raise unittest.SkipTest("vsftpd with virtual users needs root")
        os.makedirs(os.path.join(workdir, "empty"))
        passwords = os.path.join(workdir, "passwd")
        with open(passwords, "w") as f:
            for user in ("airdsira8", "to8203"):
                digest = subprocess.run(["openssl", "passwd", "-1", PASSWORD], capture_output=True, text=True,
                                        check=True).stdout.strip()
                f.write("%s:%s\n" % (user, digest))
        with open("/etc/pam.d/" + self.PAM_SERVICE, "w") as f:
            f.write("auth required pam_pwdfile.so pwdfile=%s\naccount required pam_permit.so\n" % passwords)
        self.port = free_port()
        passive = free_port()
        settings = dict(listen="YES", listen_ipv6="NO", listen_address="127.0.0.1", listen_port=self.port,
                        background="NO", anonymous_enable="NO", local_enable="YES", guest_enable="YES",
                        guest_username="ftp", local_root=root, pam_service_name=self.PAM_SERVICE,
                        write_enable="YES" if writable else "NO", pasv_enable="YES", pasv_min_port=passive, pasv_max_port=passive,
                        pasv_address="127.0.0.1", secure_chroot_dir=os.path.join(workdir, "empty"),
                        seccomp_sandbox="NO", isolate="NO", isolate_network="NO", xferlog_enable="NO",
                        nopriv_user="nobody")
        if writable:  # the virtual users write as the guest user, still inside `root`
            settings.update(virtual_use_local_privs="YES", chroot_local_user="YES", allow_writeable_chroot="YES")
            import pwd
            guest = pwd.getpwnam("ftp")
            for directory, _, files in os.walk(root):
                for path in [directory] + [os.path.join(directory, name) for name in files]:
                    os.chown(path, guest.pw_uid, guest.pw_gid)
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


# -- installs -----------------------------------------------------------

def snapshot(directory):
    """Every name below `directory` that an install comparison looks at:
    relative name -> the file's bytes, or "dir" for a directory."""
    tree = {}
    for root, dirs, files in os.walk(directory):
        for name in dirs + files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, directory).replace(os.sep, "/")
            if relative in NOT_COMPARED or relative == ".atualizacao" or relative.startswith(".atualizacao/estado/"):
                continue
            if os.path.isdir(path) and not os.path.islink(path):
                tree[relative] = "dir"
            else:
                with open(path, "rb") as f:
                    tree[relative] = f.read()
    return tree


def tree_of(files):
    """A snapshot() of an install holding `files`."""
    tree = {}
    for name, data in files.items():
        parts = name.split("/")
        for depth in range(1, len(parts)):
            tree["/".join(parts[:depth])] = "dir"
        tree[name] = data
    return tree


def case_folded(tree):
    """Names compared without regard to letter case (the Windows build: Wine
    keeps a name's case on a rename that only changes it)."""
    return {name.lower(): data for name, data in tree.items()}


def make_certificates(directory):
    """The TLS tests' authority (ca.pem) and server certificates, as
    tests/net/make_certificates.py makes them; returns `directory`."""
    subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tests", "net", "make_certificates.py"), directory],
                   check=True)
    return directory


class UpdaterCase(unittest.TestCase):
    """A directory with the updater in it, the servers a case starts, and
    running the updater there."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="update-test-")
        self.servers = []
        self.appdir = os.path.join(self.tmp, "app")
        os.makedirs(self.appdir)
        self.program = os.path.join(self.appdir, "AtualizarVersaoBremtalor" + (".exe" if on_windows() else ""))
        shutil.copy2(PROGRAM, self.program)
        self.last_run = None

    def tearDown(self):
        for s in self.servers:
            s.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def serve(self, archive, path=PRIMARY_PATH, fault="none", vsftpd=False, port=0, log=None, root=None, tls=None):
        """An FTP server offering `archive` (None: no file there) as Bremtalor.zip;
        with `tls` (certificate and key) TLS is required."""
        root = root or tempfile.mkdtemp(dir=self.tmp, prefix="ftproot-")
        if archive is not None:
            os.makedirs(os.path.join(root, path), exist_ok=True)
            shutil.copy(archive, os.path.join(root, path, "Bremtalor.zip"))
        if vsftpd:
            os.chmod(self.tmp, 0o755)  # the server reads as its unprivileged user
            os.chmod(root, 0o755)
            server = VsftpdServer(root, tempfile.mkdtemp(dir=self.tmp, prefix="vsftpd-"))
        else:
            server = FtpServer(root, fault, port, log, tls)
        self.servers.append(server)
        return server.port

    def serve_script(self, script):
        server = ScriptedFtpServer(self.tmp, script)
        self.servers.append(server)
        return server

    def write_ini(self, primary, fallback, cwd, timeout_ms, host="127.0.0.1", more=""):
        """`more`: further lines of section Atualizacao."""
        with open(os.path.join(cwd, "Zelmarin.ini"), "w") as f:
            f.write("[BDados]\nTipo=Standard\nCaminho=%s\n\n" % cwd)
            f.write("[Atualizacao]\nServidorPrincipal=%s:%d\nServidorReserva=%s:%d\nTempoLimite=%d\n%s"
                    % (host, primary, host, fallback, timeout_ms, more))

    def updater_command(self, program=None):
        program = program or self.program
        return [EMULATOR, program] if on_windows() else [program]

    def updater_env(self, extra=None):
        run_env = dict(os.environ)
        run_env.pop("DISPLAY", None)
        run_env.update(extra or {})
        return run_env

    def run_updater(self, primary, fallback, cwd=None, timeout_ms=3000, window=False, env=None, host="127.0.0.1",
                    ini=""):
        """Runs the updater headless, or in its real window under a virtual X server."""
        cwd = cwd or self.appdir
        self.write_ini(primary, fallback, cwd, timeout_ms, host, ini)
        run_env = self.updater_env(env)
        command = self.updater_command()
        if window:
            command = ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24"] + command
            if on_windows():
                from wine_prefix import WinePrefix
                prefix = WinePrefix()
                try:
                    return self.run_program(command, cwd, dict(run_env, **prefix.env()))
                finally:
                    prefix.close()
        return self.run_program(command, cwd, run_env)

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
        with open(os.path.join(*parts), encoding="utf-8") as f:
            return f.read()

    def printed(self):
        return self.last_run.stderr if self.last_run else ""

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
                        (version, self.printed()))
        if on_windows():
            self.assertIn("show mode 5", self.read(marker))  # shown and activated

    def assert_install(self, files, directory=None):
        """The install holds exactly `files`, and nothing of an update is left."""
        directory = directory or self.appdir
        expected, actual = tree_of(files), snapshot(directory)
        if on_windows():
            expected, actual = case_folded(expected), case_folded(actual)
        self.assertEqual(sorted(actual), sorted(expected), "the names of the install differ")
        for name, data in expected.items():
            self.assertEqual(actual[name], data, "%s differs" % name)
        for leftover in UPDATE_LEFTOVERS:
            self.assertFalse(os.path.lexists(os.path.join(directory, leftover)), leftover + " was left behind")
        if not on_windows():  # Windows has no permission to run a file
            self.assertTrue(os.access(os.path.join(directory, "Bremtalor.exe"), os.X_OK), "Bremtalor.exe can't run")

    def assert_told_once(self, message):
        self.assertEqual(self.printed().count(message), 1, "expected once: %s\nthe updater printed:\n%s" %
                         (message, self.printed()))
