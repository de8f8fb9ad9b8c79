"""Signed releases for the tests: the release tool run as the maker runs it
(under Wine for the Windows build), and manifests made without it, by the
rules alone, with Python's hashlib and zipfile and the `openssl` command.
"""
import base64
import calendar
import hashlib
import os
import subprocess
import time
import zipfile

EMPTY_SHA256 = hashlib.sha256(b"").hexdigest()


class ReleaseTool:
    """The `release` program; with `emulator`, the Windows one under Wine.
    Files are named relative to the directory it runs in."""

    def __init__(self, program, emulator=None):
        self.program, self.emulator = os.path.abspath(program), emulator

    def run(self, cwd, *args, check=True):
        command = ([self.emulator] if self.emulator else []) + [self.program] + list(args)
        result = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=120,
                                env=dict(os.environ, WINEDEBUG="-all"))
        if check and result.returncode != 0:
            raise AssertionError("release %s failed (%d):\n%s%s" % (" ".join(args), result.returncode, result.stdout,
                                                                     result.stderr))
        return result

    def sign(self, archive, key, version, days=None):
        """Writes the manifest beside `archive` (made by the tool)."""
        extra = ["--expires-days", str(days)] if days else []
        self.run(os.path.dirname(archive), "sign", "--key", os.path.abspath(key), "--version", str(version),
                 *extra, os.path.basename(archive))
        return manifest_path(archive)


def manifest_path(archive):
    return os.path.splitext(archive)[0] + ".manifest"


def key_id(public_pem):
    """The first 8 bytes of the SHA-256 of the uncompressed point, in hex."""
    der = subprocess.run(["openssl", "pkey", "-pubin", "-in", public_pem, "-outform", "DER"], capture_output=True,
                         check=True).stdout
    return hashlib.sha256(der[-65:]).hexdigest()[:16]


def der_to_raw(der):
    """An ECDSA-Sig-Value (SEQUENCE of r, s) as 32-byte r || s."""
    assert der[0] == 0x30
    at, numbers = 2, []
    for _ in range(2):
        assert der[at] == 0x02
        length = der[at + 1]
        numbers.append(der[at + 2:at + 2 + length].lstrip(b"\0").rjust(32, b"\0"))
        at += 2 + length
    return b"".join(numbers)


def raw_to_der(raw):
    def integer(b):
        b = b.lstrip(b"\0") or b"\0"
        if b[0] & 0x80:
            b = b"\0" + b
        return b"\x02" + bytes([len(b)]) + b
    body = integer(raw[:32]) + integer(raw[32:])
    return b"\x30" + bytes([len(body)]) + body


def file_lines(archive):
    """One "file:" line per entry and per directory the archive implies."""
    entries = {}
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            parts = info.filename.rstrip("/").split("/")
            for depth in range(1, len(parts)):
                entries.setdefault("/".join(parts[:depth]) + "/", (EMPTY_SHA256, 0))
            if info.is_dir():
                entries[info.filename] = (EMPTY_SHA256, 0)
            else:
                data = z.read(info)
                entries[info.filename] = (hashlib.sha256(data).hexdigest(), len(data))
    return ["file: %s %d %s" % (digest, size, name) for name, (digest, size) in sorted(entries.items())]


def directory_sha256(archive):
    with open(archive, "rb") as f:
        data = f.read()
    end = data.rindex(b"PK\x05\x06")
    start = int.from_bytes(data[end + 16:end + 20], "little")
    return hashlib.sha256(data[start:]).hexdigest()


def openssl_manifest(archive, private_pem, public_pem, version, expires=None, name=None, size=None):
    """The manifest of `archive` by the rules alone, signed by `openssl dgst
    -sha256 -sign`, written beside the archive. `name` and `size` may lie."""
    with open(archive, "rb") as f:
        data = f.read()
    expires = expires if expires is not None else time.time() + 86400
    lines = ["format: 1", "version: %d" % version,
             "expires: " + time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(expires)),
             "archive: " + (name or os.path.basename(archive)), "size: %d" % (len(data) if size is None else size),
             "sha256: " + hashlib.sha256(data).hexdigest(), "directory: " + directory_sha256(archive)]
    body = ("\n".join(lines + file_lines(archive)) + "\n").encode("utf-8")
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", private_pem], input=body, capture_output=True,
                         check=True).stdout
    text = body + ("signature: %s %s\n" % (key_id(public_pem), base64.b64encode(der_to_raw(der)).decode())).encode()
    with open(manifest_path(archive), "wb") as f:
        f.write(text)
    return manifest_path(archive)


def openssl_verifies(manifest, public_pem):
    """Whether `openssl dgst -sha256 -verify` accepts the manifest's signature."""
    with open(manifest, "rb") as f:
        text = f.read()
    at = text.rindex(b"signature: ")
    raw = base64.b64decode(text[at:].split()[2])
    directory = os.path.dirname(manifest)
    body, signature = os.path.join(directory, "signed-body"), os.path.join(directory, "signature.der")
    with open(body, "wb") as f:
        f.write(text[:at])
    with open(signature, "wb") as f:
        f.write(raw_to_der(raw))
    result = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public_pem, "-signature", signature, body],
                            capture_output=True, text=True)
    return result.returncode == 0 and "Verified OK" in result.stdout


def public_key_of(private_pem, directory):
    path = os.path.join(directory, os.path.basename(private_pem) + ".pub")
    subprocess.run(["openssl", "pkey", "-in", private_pem, "-pubout", "-out", path], check=True)
    return path


def utc_seconds(text):
    return calendar.timegm(time.strptime(text, "%Y-%m-%dT%H:%M:%SZ"))
