#!/usr/bin/python3
"""End-to-end runs of the updater with release keys built in (two test keys
made at build time; the second signs), against real FTP servers: a signed
release installs and its number is recorded; the same release is not
downloaded again; every release that is not exactly what a trusted key
signed is refused, with the install untouched, the previous program
started, one message and the reason in the log. Manifests are made by the
release tool and, once, by the rules alone with the `openssl` command.

Usage: update_signed_test.py PROGRAM --unsigned PROGRAM_WITHOUT_KEYS --release-tool TOOL --keys DIR
                             [--emulator WINE --samples OLD NEW] [unittest arguments]
"""
import os
import shutil
import tempfile
import time
import unittest
import zipfile
import zlib

import release_support
import update_delta_test
import update_support as support
from update_support import (DOWNLOAD_FAILED, PRIMARY_PATH, UpdaterCase, free_port, install, new_install_files,
                            old_install_files, release_files, zip_release)

UNVERIFIED = "Não foi possível verificar a nova versão do Bremtalor; nada foi alterado."
TOOL = None  # release_support.ReleaseTool
KEYS = None  # the directory of the test keys
UNSIGNED_PROGRAM = None  # the updater without keys


def snapshot_of(directory):
    """The install's files and modes, the stale backup and the markers left out."""
    tree = update_delta_test.snapshot(directory)
    return {name: entry for name, entry in tree.items() if name != "Bremtalor.bkp"}


def forge_crc(data, crc):
    """`data` with its last 4 bytes chosen so that its CRC-32 is `crc`."""
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    by_top_byte = {entry >> 24: i for i, entry in enumerate(table)}
    wanted = crc ^ 0xFFFFFFFF
    indexes = [0] * 4
    register = wanted
    for k in range(3, -1, -1):
        indexes[k] = by_top_byte[register >> 24]
        register = ((register ^ table[indexes[k]]) << 8) & 0xFFFFFFFF
    register = zlib.crc32(data[:-4]) ^ 0xFFFFFFFF
    tail = bytearray()
    for k in range(4):
        byte = (register ^ indexes[k]) & 0xFF
        tail.append(byte)
        register = (register >> 8) ^ table[(register ^ byte) & 0xFF]
    forged = data[:-4] + bytes(tail)
    assert zlib.crc32(forged) == crc
    return forged


def signer():
    return os.path.join(KEYS, "signer.pem")


class SignedUpdate(UpdaterCase):
    def setUp(self):
        super().setUp()
        self.release = zip_release(tempfile.mkdtemp(dir=self.tmp, prefix="release-"), release_files())
        install(self.appdir, old_install_files())

    def publish(self, archive, manifest=True):
        """A server root offering `archive` and the manifest beside it."""
        root = tempfile.mkdtemp(dir=self.tmp, prefix="ftproot-")
        os.makedirs(os.path.join(root, PRIMARY_PATH))
        shutil.copy(archive, os.path.join(root, PRIMARY_PATH, "Bremtalor.zip"))
        if manifest:
            shutil.copy(release_support.manifest_path(archive), os.path.join(root, PRIMARY_PATH, "Bremtalor.manifest"))
        return root

    def run_against(self, root, fault="none"):
        log = os.path.join(self.tmp, "server-%d.log" % len(self.servers))
        port = self.serve(None, root=root, fault=fault, log=log)
        result = self.run_updater(port, free_port())
        with open(log) as f:
            return result, f.read()

    def installed_version(self):
        path = os.path.join(self.appdir, ".atualizacao", "estado", "versao")
        return self.read(path) if os.path.exists(path) else None

    def record_version(self, version):
        support.write_file(os.path.join(self.appdir, ".atualizacao", "estado", "versao"), b"%d\n" % version)

    def assert_refused(self, reason, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_install(old_install_files())
        self.assert_started("old")
        self.assert_told_once(UNVERIFIED)
        self.assertNotIn(DOWNLOAD_FAILED, self.printed())
        log = self.read(self.appdir, support.LOG)
        self.assertIn("versão recusada, nada foi alterado: ", log)
        self.assertIn(reason, log)
        self.assertFalse(os.path.exists(os.path.join(self.appdir, "Bremtalor.zip")))

    # -- releases that install -------------------------------------------
    def test_a_signed_release_installs_and_its_number_is_recorded(self):
        TOOL.sign(self.release, signer(), 5)
        result, server_log = self.run_against(self.publish(self.release))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_install(new_install_files())
        self.assert_started("new")
        self.assertEqual(self.installed_version(), "5\n")
        log = self.read(self.appdir, support.LOG)
        signer_id = release_support.key_id(release_support.public_key_of(signer(), self.tmp))
        self.assertIn("assinado pela chave " + signer_id, log)
        self.assertIn("arquivo conferido com o manifesto", log)
        self.assertIn("conteúdo extraído conferido com o manifesto", log)
        self.assertLess(server_log.index("RETR /airdsira8/Web/Download/Bremtalor.manifest"),
                        server_log.index("RETR /airdsira8/Web/Download/Bremtalor.zip"))

    def test_a_manifest_made_by_openssl_by_the_rules_verifies(self):
        release_support.openssl_manifest(self.release, signer(), release_support.public_key_of(signer(), self.tmp), 7)
        result, _ = self.run_against(self.publish(self.release))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_install(new_install_files())
        self.assert_started("new")
        self.assertEqual(self.installed_version(), "7\n")

    def test_the_installed_release_is_not_downloaded_again(self):
        TOOL.sign(self.release, signer(), 5)
        self.record_version(5)
        result, server_log = self.run_against(self.publish(self.release))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_install(old_install_files())
        self.assert_started("old")
        self.assertNotIn(UNVERIFIED, self.printed())
        self.assertNotIn(DOWNLOAD_FAILED, self.printed())
        self.assertNotIn("100%", self.printed())  # the gauge follows the archive, not the manifest
        self.assertIn("RETR /airdsira8/Web/Download/Bremtalor.manifest", server_log)
        self.assertNotIn("Bremtalor.zip", server_log)
        self.assertIn("a versão 5 já está instalada: nada a descarregar", self.read(self.appdir, support.LOG))

    def test_a_download_resumed_after_breaks_is_hashed_whole(self):
        TOOL.sign(self.release, signer(), 5)
        result, server_log = self.run_against(self.publish(self.release), fault="breaks")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(server_log.count("REST "), 2)
        self.assert_install(new_install_files())
        self.assertEqual(self.installed_version(), "5\n")

    # -- delta updates of signed releases -------------------------------
    def signed_delta_pair(self):
        """The install of a signed release (made by a full download), and the
        next release signed, large enough for a delta."""
        work = tempfile.mkdtemp(dir=self.tmp, prefix="delta-")
        old = update_delta_test.make_archive(work, update_delta_test.old_release(), "plain")
        new = update_delta_test.make_archive(work, update_delta_test.new_release(), "plain")
        TOOL.sign(old, signer(), 5)
        TOOL.sign(new, signer(), 6)
        shutil.rmtree(self.appdir)
        os.makedirs(self.appdir)
        shutil.copy2(support.PROGRAM, self.program)
        support.write_executable(os.path.join(self.appdir, "Bremtalor.exe"), support.sample_program("old"))
        result, _ = self.run_against(self.publish(old), fault="norest")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.installed_version(), "5\n")
        os.remove(os.path.join(self.appdir, "started-old.txt"))
        return new

    def test_a_signed_delta_installs_only_what_the_manifest_lists(self):
        new = self.signed_delta_pair()
        result, _ = self.run_against(self.publish(new))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_started("new")
        self.assertEqual(self.installed_version(), "6\n")
        log = self.read(self.appdir, support.LOG)
        self.assertIn("trechos buscados", log)
        self.assertIn("conteúdo extraído conferido com o manifesto", log)
        with zipfile.ZipFile(new) as z:
            for info in z.infolist():
                if not info.is_dir():
                    name = "Bremtalor.exe" if info.filename == "BREMTALOR.EXE" else info.filename
                    with open(os.path.join(self.appdir, name), "rb") as f:
                        self.assertEqual(f.read(), z.read(info), info.filename)

    def test_a_delta_from_a_tampered_server_is_refused(self):
        new = self.signed_delta_pair()
        with zipfile.ZipFile(new) as z:
            changed = z.getinfo("dados/sub/muda.bin")
            start = z.start_dir
        self.assertEqual(changed.compress_type, zipfile.ZIP_STORED)
        entry_data = changed.header_offset + 30 + len(changed.filename) + len(changed.extra)
        other_entry = shutil.copy(new, os.path.join(tempfile.mkdtemp(dir=self.tmp), "Bremtalor.zip"))
        shutil.copy(release_support.manifest_path(new), release_support.manifest_path(other_entry))
        with open(other_entry, "r+b") as f:
            f.seek(entry_data)
            data = bytearray(f.read(changed.file_size))
            data[:7] = b"ataque!"
            f.seek(entry_data)
            f.write(forge_crc(bytes(data), changed.CRC))  # the directory still holds
        other_directory = shutil.copy(new, os.path.join(tempfile.mkdtemp(dir=self.tmp), "Bremtalor.zip"))
        shutil.copy(release_support.manifest_path(new), release_support.manifest_path(other_directory))
        with open(other_directory, "r+b") as f:
            f.seek(start + 38)  # the first entry's external attributes
            f.write(b"\x01")
        for case, archive, reason in (
                ("an entry", other_entry, "o conteúdo de dados/sub/muda.bin difere do manifesto"),
                ("the directory", other_directory, "o diretório central não confere com o manifesto")):
            with self.subTest(case):
                before = snapshot_of(self.appdir)
                result, _ = self.run_against(self.publish(archive))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_told_once(UNVERIFIED)
                self.assertEqual(snapshot_of(self.appdir), before)
                self.assertEqual(self.installed_version(), "5\n")
                log = self.read(self.appdir, support.LOG)
                self.assertIn("versão recusada, nada foi alterado: " + reason, log[log.rfind("início: "):])

    # -- releases that are refused ---------------------------------------
    def test_a_flipped_byte_in_the_archive_is_refused_after_one_more_look_at_the_manifest(self):
        TOOL.sign(self.release, signer(), 5)
        support.damage_entry(self.release, "dados/modelos/nota.txt")
        result, server_log = self.run_against(self.publish(self.release))
        self.assert_refused("o arquivo não confere com o manifesto: SHA-256", result)
        self.assertEqual(server_log.count("RETR /airdsira8/Web/Download/Bremtalor.manifest"), 2)

    def test_a_flipped_byte_in_the_manifest_is_refused(self):
        manifest = TOOL.sign(self.release, signer(), 5)
        with open(manifest, "r+b") as f:
            text = f.read()
            f.seek(text.index(b"version: 5") + 9)
            f.write(b"6")
        result, _ = self.run_against(self.publish(self.release))
        self.assert_refused("assinatura do manifesto inválida", result)

    def test_a_manifest_signed_by_an_unknown_key_is_refused(self):
        keys = tempfile.mkdtemp(dir=self.tmp, prefix="keys-")
        TOOL.run(keys, "keygen", "stranger.pem", "stranger.pub.pem")
        TOOL.sign(self.release, os.path.join(keys, "stranger.pem"), 5)
        result, _ = self.run_against(self.publish(self.release))
        self.assert_refused("manifesto assinado por uma chave desconhecida: " +
                            release_support.key_id(os.path.join(keys, "stranger.pub.pem")), result)

    def test_an_expired_manifest_is_refused_beyond_an_hour_of_clock_skew(self):
        public = release_support.public_key_of(signer(), self.tmp)
        release_support.openssl_manifest(self.release, signer(), public, 5, expires=time.time() - 2 * 3600)
        result, _ = self.run_against(self.publish(self.release))
        self.assert_refused("manifesto vencido em ", result)

    def test_an_hour_of_clock_skew_is_allowed(self):
        public = release_support.public_key_of(signer(), self.tmp)
        release_support.openssl_manifest(self.release, signer(), public, 5, expires=time.time() - 30 * 60)
        result, _ = self.run_against(self.publish(self.release))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_install(new_install_files())

    def test_an_older_release_than_the_installed_one_is_refused(self):
        TOOL.sign(self.release, signer(), 5)
        self.record_version(9)
        result, server_log = self.run_against(self.publish(self.release))
        self.assert_refused("a versão 5 do servidor é anterior à instalada (9): retrocesso recusado", result)
        self.assertNotIn("Bremtalor.zip", server_log)
        self.assertEqual(self.installed_version(), "9\n")

    def test_an_archive_longer_than_its_size_stops_after_one_block(self):
        big = support.python_zip_release(tempfile.mkdtemp(dir=self.tmp), [
            ("BREMTALOR.EXE", support.sample_program("new"), 0o755), ("dados/ruido.bin", os.urandom(4 << 20), 0o644)])
        public = release_support.public_key_of(signer(), self.tmp)
        release_support.openssl_manifest(big, signer(), public, 5, size=100000)
        result, _ = self.run_against(self.publish(big))
        self.assert_refused("mais bytes que os 100000 do manifesto (recebidos ", result)
        log = self.read(self.appdir, support.LOG)
        received = int(log.split("(recebidos ")[1].split(")")[0])
        self.assertLessEqual(received, 100000 + 512 * 1024)  # one block of the data connection at most
        self.assertFalse(os.path.exists(os.path.join(self.appdir, support.PARTIAL)))

    def test_the_manifest_of_another_archive_is_refused(self):
        other = os.path.join(os.path.dirname(self.release), "Outro.zip")
        shutil.copy(self.release, other)
        TOOL.sign(other, signer(), 5)
        shutil.copy(release_support.manifest_path(other), release_support.manifest_path(self.release))
        result, _ = self.run_against(self.publish(self.release))
        self.assert_refused('o manifesto é do arquivo "Outro.zip", não de Bremtalor.zip', result)

    def test_no_manifest_is_refused_and_nothing_unverified_is_installed(self):
        result, server_log = self.run_against(self.publish(self.release, manifest=False))
        self.assert_refused("Bremtalor.manifest ausente ou ilegível: 550", result)
        self.assertNotIn("RETR /airdsira8/Web/Download/Bremtalor.zip", server_log)

    def test_endless_data_in_place_of_the_manifest_is_refused_after_4_mib(self):
        with open(release_support.manifest_path(self.release), "wb") as f:
            f.write(b"format: 1\n" + b"x" * (5 << 20))
        result, server_log = self.run_against(self.publish(self.release))
        self.assert_refused("manifesto com mais de 4194304 bytes", result)
        self.assertNotIn("RETR /airdsira8/Web/Download/Bremtalor.zip", server_log)
        self.assertFalse(os.path.exists(os.path.join(self.appdir, ".atualizacao", "manifesto")))

    def test_without_keys_built_in_no_manifest_is_read(self):
        shutil.copy2(UNSIGNED_PROGRAM, self.program)
        with open(release_support.manifest_path(self.release), "w") as f:
            f.write("not a manifest\n")
        result, server_log = self.run_against(self.publish(self.release))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_install(new_install_files())
        self.assert_started("new")
        self.assertNotIn("manifest", server_log)
        self.assertIsNone(self.installed_version())


def parse_arguments():
    global TOOL, KEYS, UNSIGNED_PROGRAM
    args = support.configure()

    def take(option):
        at = args.index(option)
        value = os.path.abspath(args[at + 1])
        del args[at:at + 2]
        return value

    UNSIGNED_PROGRAM = take("--unsigned")
    TOOL = release_support.ReleaseTool(take("--release-tool"), support.EMULATOR)
    KEYS = take("--keys")
    return args


if __name__ == "__main__":
    unittest.main(argv=parse_arguments())
