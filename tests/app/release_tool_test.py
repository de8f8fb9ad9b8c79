#!/usr/bin/python3
"""The maker's release tool: key pairs (readable by openssl, never
overwritten), manifests that openssl verifies and manifests by openssl that
it verifies, every mismatch found by `verify`, and `publish` to real
pyftpdlib and vsftpd servers: archive first, manifest last, each under a
temporary name renamed into place, so that a client downloading meanwhile
never sees a partial archive.

Usage: release_tool_test.py TOOL --keys DIR [--emulator WINE] [unittest arguments]
"""
import argparse
import ftplib
import hashlib
import io
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

import release_support
import update_support as support

TOOL = None
KEYS = None
PATH = support.PRIMARY_PATH


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class ReleaseToolCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="release-tool-")
        self.servers = []
        self.archive = support.zip_release(self.tmp, support.release_files())
        self.signer = os.path.join(KEYS, "signer.pem")
        self.public = release_support.public_key_of(self.signer, self.tmp)

    def tearDown(self):
        for server in self.servers:
            server.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def verify(self, keys=None):
        return TOOL.run(self.tmp, "verify", "--keys", keys or self.public, "Bremtalor.zip", check=False)

    # -- keys ------------------------------------------------------------
    def test_keygen_makes_a_pair_openssl_reads_and_never_overwrites(self):
        result = TOOL.run(self.tmp, "keygen", "chave.pem", "chave.pub.pem")
        private, public = os.path.join(self.tmp, "chave.pem"), os.path.join(self.tmp, "chave.pub.pem")
        subprocess.run(["openssl", "pkey", "-in", private, "-check", "-noout"], check=True, capture_output=True)
        derived = subprocess.run(["openssl", "pkey", "-in", private, "-pubout"], check=True, capture_output=True).stdout
        with open(public, "rb") as f:
            self.assertEqual(f.read().replace(b"\r\n", b"\n"), derived)
        self.assertIn(release_support.key_id(public), result.stdout)
        if not TOOL.emulator:
            self.assertEqual(stat.S_IMODE(os.stat(private).st_mode), 0o600)
        with open(private, "rb") as f:
            before = f.read()
        for pair in (("chave.pem", "outra.pub.pem"), ("outra.pem", "chave.pub.pem")):
            again = TOOL.run(self.tmp, "keygen", *pair, check=False)
            self.assertEqual(again.returncode, 1)
            self.assertIn("already exists", again.stderr)
            self.assertFalse(os.path.exists(os.path.join(self.tmp, "outra.pem")))
            self.assertFalse(os.path.exists(os.path.join(self.tmp, "outra.pub.pem")))
        with open(private, "rb") as f:
            self.assertEqual(f.read(), before)

    # -- sign and verify -------------------------------------------------
    def test_the_tools_manifest_verifies_with_openssl_and_with_itself(self):
        manifest = TOOL.sign(self.archive, self.signer, 12, days=2)
        self.assertTrue(release_support.openssl_verifies(manifest, self.public))
        with open(manifest, encoding="utf-8") as f:
            lines = f.read().split("\n")
        self.assertEqual([line.split(":")[0] for line in lines[:7]],
                         ["format", "version", "expires", "archive", "size", "sha256", "directory"])
        self.assertEqual(lines[1], "version: 12")
        expires = release_support.utc_seconds(lines[2][len("expires: "):])
        self.assertAlmostEqual(expires - __import__("time").time(), 2 * 86400, delta=600)
        self.assertEqual(lines[7:-2], release_support.file_lines(self.archive))
        self.assertEqual(lines[-1], "")
        result = self.verify(os.path.join(KEYS, "trusted.pem"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("good, version 12", result.stdout)

    def test_an_openssl_manifest_verifies_with_the_tool(self):
        release_support.openssl_manifest(self.archive, self.signer, self.public, 3)
        result = self.verify()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_verify_names_what_is_wrong(self):
        keys = tempfile.mkdtemp(dir=self.tmp)
        TOOL.run(keys, "keygen", "x.pem", "x.pub.pem")

        def flip_archive():
            support.damage_entry(self.archive, "dados/leia-me.txt")

        def edit_manifest():
            path = release_support.manifest_path(self.archive)
            with open(path, "rb") as f:
                text = f.read()
            with open(path, "wb") as f:
                f.write(text.replace(b"version: 4", b"version: 5"))

        cases = [
            ("a flipped byte in the archive", flip_archive, None, "SHA-256"),
            ("a changed manifest", edit_manifest, None, "assinatura do manifesto inválida"),
            ("another key", lambda: None, os.path.join(keys, "x.pub.pem"), "chave desconhecida"),
            ("no manifest", lambda: os.remove(release_support.manifest_path(self.archive)), None, "Bremtalor.manifest"),
        ]
        for name, damage, key, reason in cases:
            with self.subTest(name):
                self.archive = support.zip_release(tempfile.mkdtemp(dir=self.tmp), support.release_files())
                shutil.copy(self.archive, os.path.join(self.tmp, "Bremtalor.zip"))
                self.archive = os.path.join(self.tmp, "Bremtalor.zip")
                TOOL.sign(self.archive, self.signer, 4)
                damage()
                result = self.verify(key)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(reason, result.stderr)

    # -- publish ---------------------------------------------------------
    def server(self, vsftpd, root):
        if vsftpd:
            os.chmod(self.tmp, 0o755)
            server = support.VsftpdServer(root, tempfile.mkdtemp(dir=self.tmp), writable=True)
        else:
            server = support.FtpServer(root, log=os.path.join(self.tmp, "server.log"), writable=True)
        self.servers.append(server)
        return server.port

    def url(self, port):
        return "ftp://airdsira8:%s@127.0.0.1:%d/%s/" % (support.PASSWORD, port, PATH)

    def test_publish_puts_archive_then_manifest_in_place_on_pyftpdlib_and_vsftpd(self):
        TOOL.sign(self.archive, self.signer, 8)
        for vsftpd in (False, True):
            with self.subTest(vsftpd=vsftpd):
                root = tempfile.mkdtemp(dir=self.tmp, prefix="root-")
                os.makedirs(os.path.join(root, PATH))
                try:
                    port = self.server(vsftpd, root)
                except unittest.SkipTest as skip:
                    self.skipTest(str(skip))
                result = TOOL.run(self.tmp, "publish", "Bremtalor.zip", self.url(port))
                target = os.path.join(root, PATH)
                self.assertEqual(sorted(os.listdir(target)), ["Bremtalor.manifest", "Bremtalor.zip"], result.stdout)
                self.assertEqual(sha(os.path.join(target, "Bremtalor.zip")), sha(self.archive))
                self.assertEqual(sha(os.path.join(target, "Bremtalor.manifest")),
                                 sha(release_support.manifest_path(self.archive)))
                if not vsftpd:
                    with open(os.path.join(self.tmp, "server.log")) as f:
                        commands = [line.split(" ")[0] for line in f.read().split("\n")
                                    if line.split(" ")[0] in ("STOR", "RNFR", "RNTO")]
                    self.assertEqual(commands, ["STOR", "RNFR", "RNTO"] * 2)

    def test_publish_refused_by_the_server_reports_it(self):
        TOOL.sign(self.archive, self.signer, 8)
        root = tempfile.mkdtemp(dir=self.tmp, prefix="root-")
        os.makedirs(os.path.join(root, PATH))
        server = support.FtpServer(root)  # read-only accounts
        self.servers.append(server)
        result = TOOL.run(self.tmp, "publish", "Bremtalor.zip", self.url(server.port), check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn("550", result.stderr)
        self.assertEqual(os.listdir(os.path.join(root, PATH)), [])

    def test_publish_refuses_a_manifest_of_another_archive(self):
        TOOL.sign(self.archive, self.signer, 8)
        support.damage_entry(self.archive, "dados/leia-me.txt")
        result = TOOL.run(self.tmp, "publish", "Bremtalor.zip", "ftp://a:b@127.0.0.1:1/x/", check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn("sign it again", result.stderr)

    def test_a_client_downloading_during_a_publish_never_sees_a_partial_archive(self):
        root = tempfile.mkdtemp(dir=self.tmp, prefix="root-")
        os.makedirs(os.path.join(root, PATH))
        old = support.python_zip_release(tempfile.mkdtemp(dir=self.tmp), [("BREMTALOR.EXE", b"old" * 1000, 0o755)])
        shutil.copy(old, os.path.join(root, PATH, "Bremtalor.zip"))
        new_dir = tempfile.mkdtemp(dir=self.tmp)
        new = support.python_zip_release(new_dir, [("BREMTALOR.EXE", b"new", 0o755),
                                                   ("dados/grande.bin", os.urandom(8 << 20), 0o644)])
        TOOL.sign(new, self.signer, 9)
        port = self.server(False, root)
        complete = {sha(old), sha(new)}
        seen, stop = [], threading.Event()

        def download_repeatedly():
            while not stop.is_set():
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", port)
                ftp.login("airdsira8", support.PASSWORD)
                data = io.BytesIO()
                try:
                    ftp.retrbinary("RETR /%s/Bremtalor.zip" % PATH, data.write)
                except ftplib.error_perm:
                    data = None
                ftp.quit()
                seen.append(hashlib.sha256(data.getvalue()).hexdigest() if data else "missing")

        client = threading.Thread(target=download_repeatedly)
        client.start()
        try:
            TOOL.run(new_dir, "publish", "Bremtalor.zip", self.url(port))
        finally:
            stop.set()
            client.join()
        self.assertTrue(seen)
        self.assertLessEqual(set(seen), complete, "a download saw something else than a whole archive")


def parse_arguments():
    global TOOL, KEYS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("tool")
    parser.add_argument("--keys", required=True)
    parser.add_argument("--emulator")
    known, rest = parser.parse_known_args()
    TOOL = release_support.ReleaseTool(known.tool, known.emulator)
    KEYS = os.path.abspath(known.keys)
    return [sys.argv[0]] + rest


if __name__ == "__main__":
    unittest.main(argv=parse_arguments())
