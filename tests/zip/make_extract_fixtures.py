#!/usr/bin/python3
"""Builds the archives of the extraction tests into a folder.

What users meet is made by the real tools (Info-ZIP zip, 7-Zip, bsdtar and
Python's zipfile); hostile and damaged archives are made with zipfile and
then patched where a field has to lie.

usage: make_extract_fixtures.py OUTPUT_DIR
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

# 2020-05-17 10:20:30 local time: an even second, as MS-DOS times are.
STAMP = "202005171020.30"
DOS_DATE_TIME = (2020, 5, 17, 10, 20, 30)
# What the password tests try before the right one: the archiver's empty
# default and a wrong one.
WRONG_PASSWORDS = [b"", b"wrong"]
UNIX_HOST = 3
DOS_HOST = 0


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)
    subprocess.run(["touch", "-t", STAMP, path], check=True)


def make_tree(root):
    """The files every tool archives: names with and without dots, a
    subdirectory, an empty file and programs with the execute bit."""
    write(os.path.join(root, "README"), b"read me\n")
    write(os.path.join(root, "a.b.c"), b"several dots\n" * 100)
    write(os.path.join(root, "dir/sub/x.txt"), b"deep inside\n" * 1000)
    write(os.path.join(root, "empty.txt"), b"")
    write(os.path.join(root, "tool.sh"), b"#!/bin/sh\necho tool\n", 0o755)
    write(os.path.join(root, "setid.sh"), b"#!/bin/sh\necho setid\n", 0o4755)
    for d in ("dir/sub", "dir"):
        subprocess.run(["touch", "-t", STAMP, os.path.join(root, d)], check=True)


def tool_archives(out, scratch):
    tree = os.path.join(scratch, "tree")
    make_tree(tree)
    run(["zip", "-q", "-r", "-X", os.path.join(out, "tree-zip.zip"), "."], tree)
    run(["7zz", "a", "-tzip", "-bd", os.path.join(out, "tree-7z.zip"), "."], tree)
    run(["bsdtar", "-a", "-cf", os.path.join(out, "tree-bsdtar.zip"), "."], tree)

    same = os.path.join(scratch, "same")
    write(os.path.join(same, "x/readme.txt"), b"from x\n")
    write(os.path.join(same, "y/readme.txt"), b"from y\n")
    run(["zip", "-q", "-r", "-X", os.path.join(out, "same-names.zip"), "x", "y"], same)

    secret = os.path.join(scratch, "secret")
    write(os.path.join(secret, "one.txt"), b"first secret\n" * 50)
    write(os.path.join(secret, "two.txt"), b"second secret\n")
    # Info-ZIP sets flag bit 3 on encrypted entries; 7-Zip does not.
    encrypted(os.path.join(out, "secret-zip.zip"),
              ["zip", "-q", "-P", "secret", "-X", os.path.join(out, "secret-zip.zip"), "one.txt", "two.txt"], secret)
    encrypted(os.path.join(out, "secret-7z.zip"),
              ["7zz", "a", "-tzip", "-bd", "-psecret", "-mem=ZipCrypto", os.path.join(out, "secret-7z.zip"),
               "one.txt", "two.txt"], secret)

    d64 = os.path.join(scratch, "d64")
    write(os.path.join(d64, "big.txt"), b"deflate64 wants a large window\n" * 5000)
    run(["7zz", "a", "-tzip", "-bd", "-mm=Deflate64", os.path.join(out, "deflate64.zip"), "big.txt"], d64)

    # About 640 KB that doesn't compress, split into 64 KiB volumes.
    split = os.path.join(scratch, "split")
    rng = random.Random(5)
    write(os.path.join(split, "noise.bin"), bytes(rng.getrandbits(8) for _ in range(640 * 1024)))
    write(os.path.join(split, "after.txt"), b"an entry after the long one\n")
    run(["zip", "-q", "-X", "-s", "64k", os.path.join(out, "split.zip"), "noise.bin", "after.txt"], split)


def encrypted(path, args, cwd):
    """Makes an archive with `args` until no wrong password of the tests passes
    the check byte of any entry: the random header lets one in 256 pass it."""
    while True:
        if os.path.exists(path):
            os.remove(path)
        run(args, cwd)
        if not any(check_byte_passes(path, pwd) for pwd in WRONG_PASSWORDS):
            return


def check_byte_passes(path, password):
    """Whether `password` decrypts the last byte of some entry's 12-byte
    encryption header to the byte it is checked against: the high byte of the
    local header's time with flag bit 3, else that of its CRC-32."""
    with open(path, "rb") as f:
        data = f.read()
    with zipfile.ZipFile(path) as z:
        for item in z.infolist():
            at = item.header_offset
            (flags, time, crc, name_len, extra_len) = struct.unpack_from("<6xH2xH2xI8xHH", data, at)
            header = data[at + 30 + name_len + extra_len:][:12]
            check = (time >> 8) if flags & 0x8 else (crc >> 24)
            if zip_decrypt(password, header)[11] == check:
                return True
    return False


def zip_decrypt(password, cipher):
    """Traditional PKWARE decryption of `cipher` with `password`."""
    def crc_step(key, byte):
        return ~zlib.crc32(bytes([byte]), ~key & 0xFFFFFFFF) & 0xFFFFFFFF

    keys = [0x12345678, 0x23456789, 0x34567890]

    def update(byte):
        keys[0] = crc_step(keys[0], byte)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = crc_step(keys[2], keys[1] >> 24)

    for byte in password:
        update(byte)
    plain = bytearray()
    for byte in cipher:
        t = (keys[2] | 2) & 0xFFFF
        plain.append(byte ^ (((t * (t ^ 1)) >> 8) & 0xFF))
        update(plain[-1])
    return plain


def info(name, host=UNIX_HOST, attributes=0o100644 << 16, compress=zipfile.ZIP_DEFLATED):
    zi = zipfile.ZipInfo(name, DOS_DATE_TIME)
    zi.create_system = host
    zi.external_attr = attributes
    zi.compress_type = compress
    return zi


def made_with_zipfile(out):
    with zipfile.ZipFile(os.path.join(out, "dos-made.zip"), "w") as z:
        # A directory known only by its attribute, with no trailing '/'.
        z.writestr(info("a/b", DOS_HOST, 0x10, zipfile.ZIP_STORED), b"")
        z.writestr(info("readonly.txt", DOS_HOST, 0x21), b"do not touch\n")
        z.writestr(info("hidden.txt", DOS_HOST, 0x26), b"hidden system file\n")
        z.writestr(info("dirs/only/", DOS_HOST, 0x10, zipfile.ZIP_STORED), b"")

    with zipfile.ZipFile(os.path.join(out, "empty.zip"), "w"):
        pass

    # Names that climb out of the base or are complete paths of their own.
    hostile = ["../evil.txt", "..\\evil.txt", "/tmp/zipslip-abs.txt", "C:\\evil.txt", "C:evil.txt",
               "\\\\server\\share\\evil.txt", "a/../../evil.txt", "dir\\..\\..\\evil.txt", "twice//evil.txt",
               "ok/../fine.txt", "./here.txt"]
    exactly_named(os.path.join(out, "slip.zip"), hostile, lambda name: "written as " + name + "\n")

    with zipfile.ZipFile(os.path.join(out, "links.zip"), "w") as z:
        z.writestr(info("link/inside.txt"), b"through the link\n")
        z.writestr(info("target.txt"), b"replaces the link\n")

    # Plain names on POSIX that Windows reads otherwise: devices, trailing
    # dots and blanks, a wildcard; '\' as a separator; two names differing
    # only in letter case.
    names = ["NUL", "con.txt", "com1.log", "aux/inside.txt", "trailing.", "blank ", "dots.../x.txt", "what?.txt",
             "back\\slash.txt", "Same.txt", "SAME.TXT", "fine.txt"]
    exactly_named(os.path.join(out, "windows-names.zip"), names, lambda name: name + "\n")


def exactly_named(path, names, contents):
    """An archive whose entries have the names given, not tidied by zipfile."""
    with zipfile.ZipFile(path, "w") as z:
        for name in names:
            zi = info(name)
            zi.filename = name
            z.writestr(zi, contents(name).encode())


def linked_base(out):
    """A base directory whose "link" is a symbolic link to a directory beside
    it, made by the system's own call (Wine shows it to Windows programs as a
    reparse point), and an archive that writes through it."""
    linked = os.path.join(out, "linked")
    os.makedirs(os.path.join(linked, "base"))
    os.makedirs(os.path.join(linked, "outside"))
    os.symlink("../outside", os.path.join(linked, "base", "link"))
    with zipfile.ZipFile(os.path.join(out, "through-link.zip"), "w") as z:
        z.writestr(info("link/inside.txt"), b"through the link\n")


def central_entries(data):
    """(offset of the central header, name) of every entry."""
    end = data.rindex(struct.pack("<I", 0x06054B50))
    count, size, start = struct.unpack("<HII", data[end + 10:end + 20])
    pos = start
    for _ in range(count):
        n, m, k = struct.unpack("<HHH", data[pos + 28:pos + 34])
        yield pos, data[pos + 46:pos + 46 + n]
        pos += 46 + n + m + k


def patch_central(path, name, offset_in_header, fmt, value):
    data = bytearray(open(path, "rb").read())
    for pos, entry_name in central_entries(bytes(data)):
        if entry_name == name:
            struct.pack_into(fmt, data, pos + offset_in_header, value)
    open(path, "wb").write(bytes(data))


CENTRAL_CRC = 16
CENTRAL_USIZE = 24


def damaged(out):
    path = os.path.join(out, "bad-crc.zip")
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(info("bad.txt"), b"the data is fine, the CRC in the directory is not\n" * 20)
        z.writestr(info("good.txt"), b"fine\n")
    crc = zlib.crc32(b"the data is fine, the CRC in the directory is not\n" * 20)
    patch_central(path, b"bad.txt", CENTRAL_CRC, "<I", crc ^ 0x00FF0000)

    # 200 MB of zeros in about 200 KB, whose directory claims 1 MB.
    path = os.path.join(out, "bomb.zip")
    with zipfile.ZipFile(path, "w") as z:
        with z.open(info("zeros.bin"), "w", force_zip64=False) as f:
            block = bytes(1 << 20)
            for _ in range(200):
                f.write(block[:1_000_000])
    patch_central(path, b"zeros.bin", CENTRAL_USIZE, "<I", 1_000_000)


def modes(out):
    """Stored modes a careful extractor doesn't apply as they are, and
    directories whose modes come after their contents."""
    entries = [
        (info("link", attributes=0o120777 << 16), b"target.txt"),  # a symbolic link's entry
        (info("shared.txt", attributes=0o100666 << 16), b"anyone may write\n"),
        (info("setuid.sh", attributes=0o104755 << 16), b"#!/bin/sh\n"),
        (info("ro/", attributes=(0o40555 << 16) | 0x10, compress=zipfile.ZIP_STORED), b""),
        (info("ro/inside.txt"), b"written before ro/ became read-only\n"),
        (info("ro/deeper/", attributes=(0o40500 << 16) | 0x10, compress=zipfile.ZIP_STORED), b""),
        (info("ro/deeper/file.txt"), b"two levels down\n"),
        (info("./", attributes=(0o40500 << 16) | 0x10, compress=zipfile.ZIP_STORED), b""),  # the base itself
    ]
    with zipfile.ZipFile(os.path.join(out, "modes.zip"), "w") as z:
        for zi, data in entries:
            z.writestr(zi, data)

    # Bytes after the end record hide it: the directory is rebuilt from the
    # local headers, and the central headers still there give the modes.
    path = os.path.join(out, "padded.zip")
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(info("tool.sh", attributes=0o100750 << 16), b"#!/bin/sh\necho tool\n")
        z.writestr(info("plain.txt", attributes=0o100600 << 16), b"plain\n")
    with open(path, "ab") as f:
        f.write(b"\0" * 100)

    # More than the small file system of the test takes.
    with zipfile.ZipFile(os.path.join(out, "large.zip"), "w") as z:
        z.writestr(info("large.bin"), bytes(4 << 20))


def main():
    out = sys.argv[1]
    scratch = os.path.join(out, "scratch")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(scratch)
    tool_archives(out, scratch)
    made_with_zipfile(out)
    linked_base(out)
    damaged(out)
    modes(out)
    shutil.rmtree(scratch)
    open(os.path.join(out, "stamp"), "w").write("made\n")


if __name__ == "__main__":
    main()
