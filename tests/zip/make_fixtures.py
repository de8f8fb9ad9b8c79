#!/usr/bin/python3
"""Builds the zip fixtures of the directory and lifecycle tests into a folder.

Archives that users meet are made by the real tools (Info-ZIP zip, 7-Zip and
Python's zipfile); the odd cases no tool makes are put together byte by byte
with the small builder below.

usage: make_fixtures.py OUTPUT_DIR
"""

import io
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

LOCAL_SIG = 0x04034B50
CENTRAL_SIG = 0x02014B50
END_SIG = 0x06054B50
ZIP64_END_SIG = 0x06064B50
LOCATOR_SIG = 0x07064B50

DOS_TIME = (12 << 11) | (34 << 5) | (56 // 2)
DOS_DATE = ((2021 - 1980) << 9) | (3 << 5) | 4

# A stub without any "PK" pair in it, as a self-extractor program would be.
STUB = (b"MZ" + bytes(range(0x20, 0x50)) * 40)[:1000]


# --- a byte-level builder for the cases no tool writes -----------------------

class Entry:
    def __init__(self, name, data=b"", **central):
        self.name = name
        self.data = data
        self.central_extra = central.pop("extra", b"")
        self.comment = central.pop("comment", b"")
        self.flags = central.pop("flags", 0)
        self.overrides = central  # csize, usize, offset, disk, attr, name_length, ...


def local_header(e):
    crc = zlib.crc32(e.data)
    return struct.pack("<IHHHHHIIIHH", LOCAL_SIG, 10, e.flags, 0, DOS_TIME, DOS_DATE, crc,
                       len(e.data), len(e.data), len(e.name), 0) + e.name


def central_header(e, offset):
    o = e.overrides
    return struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL_SIG, o.get("made_by", 20), 10, e.flags, 0, DOS_TIME, DOS_DATE,
                       zlib.crc32(e.data), o.get("csize", len(e.data)), o.get("usize", len(e.data)),
                       o.get("name_length", len(e.name)), o.get("extra_length", len(e.central_extra)),
                       len(e.comment), o.get("disk", 0), 0, o.get("attr", 0x20),
                       o.get("offset", offset)) + e.name + e.central_extra + e.comment


def end_record(count, size, offset, comment=b"", comment_length=None, disk=0):
    if comment_length is None:
        comment_length = len(comment)
    return struct.pack("<IHHHHIIH", END_SIG, disk, disk, count, count, size, offset,
                       comment_length) + comment


def build(entries, comment=b"", count=None):
    """The archive bytes, and the position and size of its central directory."""
    body = b""
    offsets = []
    for e in entries:
        offsets.append(len(body))
        body += local_header(e) + e.data
    directory = b"".join(central_header(e, off) for e, off in zip(entries, offsets))
    n = len(entries) if count is None else count
    return body + directory + end_record(n, len(directory), len(body), comment)


def zip64_block(*values):
    data = b"".join(struct.pack("<Q", v) for v in values)
    return struct.pack("<HH", 1, len(data)) + data


def with_zip64_records(archive, saturate=True):
    """Puts a Zip64 end record and locator in front of the end record."""
    end_at = archive.rindex(struct.pack("<I", END_SIG))
    (_, _, _, _, count, size, offset, _) = struct.unpack("<IHHHHIIH", archive[end_at:end_at + 22])
    zip64_end = struct.pack("<IQHHIIQQQQ", ZIP64_END_SIG, 44, 45, 45, 0, 0, count, count, size, offset)
    locator = struct.pack("<IIQI", LOCATOR_SIG, 0, end_at, 1)
    end = archive[end_at:]
    if saturate:
        end = end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, archive[end_at + 22:])
    return archive[:end_at] + zip64_end + locator + end


# --- fixtures -----------------------------------------------------------------

def write(out, name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def run(args, cwd, stdin=None):
    subprocess.run(args, cwd=cwd, input=stdin, check=True, stdout=subprocess.DEVNULL)


def make_source_tree(work):
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "dir", "sub"))
    files = {"a.txt": b"hello\n", "README": b"readme\n", "dir/sub/x.txt": b"x\n",
             "big.txt": b"".join(b"line %05d of a text that compresses well\n" % i for i in range(4000))}
    for name, data in files.items():
        write(tree, name, data)
    return tree


def info_zip_fixtures(out, tree):
    def zip_to(name, *args):
        run(["zip", "-q", *args, os.path.join(out, name), "a.txt", "README", "dir", "big.txt"], cwd=tree)

    run(["zip", "-q", "-0", "-r", os.path.join(out, "stored.zip"), "a.txt", "README", "dir"], cwd=tree)
    run(["zip", "-q", "-z", os.path.join(out, "stored.zip")], cwd=tree, stdin=b"Archive comment\n")
    run(["zip", "-q", "-c", os.path.join(out, "stored.zip"), "a.txt"], cwd=tree, stdin=b"entry comment\n")
    zip_to("deflated.zip", "-9", "-r")
    zip_to("zip64.zip", "-fz", "-r")
    zip_to("encrypted.zip", "-P", "secret", "-r")

    # A stub in front: positions as stored (relative to the archive proper),
    # and the same after "zip -A" has made them count the stub.
    with open(os.path.join(out, "deflated.zip"), "rb") as f:
        deflated = f.read()
    write(out, "sfx_relative.exe", STUB + deflated)
    write(out, "sfx_adjusted.exe", STUB + deflated)
    run(["zip", "-q", "-A", os.path.join(out, "sfx_adjusted.exe")], cwd=tree)

    # A non-ASCII name as zip stores it here: its UTF-8 bytes, unflagged.
    names_dir = os.path.join(out, "work", "names")
    os.makedirs(names_dir)
    write(names_dir, "ação.txt", b"x")
    run(["zip", "-q", os.path.join(out, "infozip_utf8_name.zip"), "ação.txt"], cwd=names_dir)

    # A split archive of four parts: split.z01 .. split.z03 and split.zip.
    split_dir = os.path.join(out, "split")
    os.makedirs(split_dir)
    write(tree, "noise.bin", bytes((i * 7919 + (i >> 8) * 31) & 0xFF for i in range(200000)))
    run(["zip", "-q", "-0", "-s", "64k", os.path.join(split_dir, "split.zip"), "noise.bin", "a.txt"], cwd=tree)


def seven_zip_fixture(out, tree):
    run(["7zz", "a", "-tzip", "-bd", "-bso0", os.path.join(out, "sevenzip.zip"), "a.txt", "big.txt"], cwd=tree)


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def python_fixtures(out):
    with zipfile.ZipFile(os.path.join(out, "empty.zip"), "w"):
        pass

    with zipfile.ZipFile(os.path.join(out, "entries1500.zip"), "w") as z:
        for i in range(1500):
            z.writestr("f%04d.txt" % i, b"%d" % i)

    # Data descriptors (the writer can't seek back), then the directory lost:
    # only local headers and descriptors remain.
    sink = Unseekable()
    with zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("one.txt", b"first entry " * 50)
        z.writestr("two.txt", b"second entry " * 70)
    data = bytes(sink.data)
    write(out, "descriptors_no_end.zip", data[:data.index(struct.pack("<I", CENTRAL_SIG))])

    # Zip64 end records whose plain end record is saturated: only the Zip64
    # values can be right.
    plain = io.BytesIO()
    with zipfile.ZipFile(plain, "w") as z:
        z.writestr("a.txt", b"hello\n")
        z.writestr("b.txt", b"world\n")
    write(out, "zip64_records.zip", with_zip64_records(plain.getvalue()))
    write(out, "zip64_records_stub.zip", STUB + with_zip64_records(plain.getvalue()))

    # Names: flagged UTF-8 by zipfile; and the same name in CP850 without
    # the flag, as DOS-era tools wrote it.
    utf8 = io.BytesIO()
    with zipfile.ZipFile(utf8, "w") as z:
        z.writestr("ação.txt", b"x")
    write(out, "utf8_name.zip", utf8.getvalue())
    write(out, "cp850_name.zip", build([Entry("ação.txt".encode("cp850"), b"x")]))
    # The same bytes from a Unix system's tool: they are not OEM text there.
    write(out, "unix_unflagged_name.zip", build([Entry("ação.txt".encode("cp850"), b"x", made_by=(3 << 8) | 20)]))
    # Names and a comment that would drive a terminal: a title change, a
    # carriage return, a C1 control sequence introducer, colours.
    write(out, "control_names.zip", build([
        Entry(b"\x1b]0;owned\x07title.txt", b"1"), Entry(b"line\rover.txt", b"2"),
        Entry("csi\u009b2J.txt".encode(), b"3", flags=0x800, comment=b"\x1b[31mred\x1b[0m")]))


def overlap_fixtures(out):
    """Zip bombs by overlap, each with a sound entry first."""
    # Three directory entries share one local header and its data.
    write(out, "overlap_shared.zip", build([
        Entry(b"a.txt", b"hello\n"), Entry(b"b.txt", b"hello\n", offset=0), Entry(b"c.txt", b"hello\n", offset=0)]))
    # The same in a directory not in the order of the entries.
    a, b, c = Entry(b"a.txt", b"hello\n"), Entry(b"b.txt", b"world\n"), Entry(b"c.txt", b"hello\n")
    body = local_header(a) + a.data + local_header(b) + b.data
    b_at = len(local_header(a) + a.data)
    directory = central_header(b, b_at) + central_header(c, 0) + central_header(a, 0)
    write(out, "overlap_unsorted.zip", body + directory + end_record(3, len(directory), len(body)))
    # An entry whose data, by the directory's size, runs into the directory.
    write(out, "overlap_directory.zip", build([Entry(b"a.txt", b"hello\n"), Entry(b"b.txt", b"world\n", csize=60)]))
    # By the directory, a's bytes end where b's local header begins; a's local
    # header has an extra field the directory doesn't count, which moves its
    # data into b's header: only the local header's real lengths show it.
    b_local = struct.pack("<IHHHHHIIIHH", LOCAL_SIG, 10, 0, 0, DOS_TIME, DOS_DATE, zlib.crc32(b"world\n"), 6, 6, 5, 0)
    b_at = 30 + 5 + 4
    a_data = b_local[4:8]
    a_local = struct.pack("<IHHHHHIIIHH", LOCAL_SIG, 10, 0, 0, DOS_TIME, DOS_DATE, zlib.crc32(a_data), 4, 4, 5, 8)
    body = a_local + b"a.txt" + b"\xfe\xca\x00\x00" + b_local + b"b.txt" + b"world\n"
    assert body[b_at:b_at + 4] == struct.pack("<I", LOCAL_SIG) and body[43:47] == a_data
    entries = [Entry(b"a.txt", a_data), Entry(b"b.txt", b"world\n")]
    directory = central_header(entries[0], 0) + central_header(entries[1], b_at)
    write(out, "overlap_local_extra.zip", body + directory + end_record(2, len(directory), len(body)))


def hand_made_fixtures(out):
    two = [Entry(b"a.txt", b"hello\n"), Entry(b"b.txt", b"world\n")]
    write(out, "comment_exact.zip", build(two, comment=b"to the very end"))
    write(out, "comment_trailing.zip", build(two, comment=b"to the very end") + b"!")

    # An end signature inside the comment of the real end record.
    tail = b"tail"
    fake_reaching = end_record(0, 0, 0, tail)
    write(out, "second_end_wins.zip", build(two, comment=b"x" + fake_reaching))
    fake_short = end_record(0, 0, 0, tail, comment_length=len(tail) + 3)
    write(out, "second_end_skipped.zip", build(two, comment=b"x" + fake_short))

    # A locator in front of the end record naming a position that holds no
    # Zip64 end record.
    archive = build(two)
    end_at = archive.rindex(struct.pack("<I", END_SIG))
    locator = struct.pack("<IIQI", LOCATOR_SIG, 0, 0, 1)
    write(out, "locator_without_zip64.zip", archive[:end_at] + locator + archive[end_at:])

    # Both sizes saturated, but the Zip64 block holds only the first value.
    write(out, "short_zip64_block.zip", build([
        Entry(b"short.txt", b"abc", csize=0xFFFFFFFF, usize=0xFFFFFFFF, extra=zip64_block(3)),
        Entry(b"next.txt", b"defg")]))

    # The last extra block claims 100 bytes where 6 remain; the next entry
    # must still be read from the right place. Then 2 bytes of padding after
    # a whole block.
    overrun = struct.pack("<HH", 0x5455, 1) + b"\x01" + struct.pack("<HH", 0xCAFE, 100) + b"abcdef"
    padding = struct.pack("<HH", 0xCAFE, 2) + b"ok" + b"\x00\x00"
    write(out, "extra_overrun.zip", build([
        Entry(b"first.txt", b"1", extra=overrun, comment=b"c1"),
        Entry(b"second.txt", b"2", extra=padding, comment=b"c2"),
        Entry(b"third.txt", b"3")]))

    write(out, "no_structure.bin", b"This is a plain text file with no archive in it.\n" * 20)

    # Fields that point outside the file.
    write(out, "lying_count.zip", b"\x00" * 78 + end_record(0xFFFF, 0, 0))
    named = build([Entry(b"n.txt", b"1", name_length=60000)])
    write(out, "name_past_end.zip", named)
    sized = build(two)
    end_at = sized.rindex(struct.pack("<I", END_SIG))
    write(out, "dir_size_too_big.zip", sized[:end_at] + end_record(2, 0x7FFFFFF0, 0))
    # An old splitter's fault: a size field larger than the directory, whose
    # offset is right.
    dir_at = struct.unpack("<I", sized[end_at + 16:end_at + 20])[0]
    write(out, "dir_size_oversized.zip", sized[:end_at] + end_record(2, 0x100000, dir_at))
    # A Zip64 directory size above the largest signed position.
    huge = with_zip64_records(sized)
    zip64_at = huge.rindex(struct.pack("<I", ZIP64_END_SIG))
    write(out, "zip64_dir_size_huge.zip", huge[:zip64_at + 40] + struct.pack("<Q", 2**63 + 10) + huge[zip64_at + 48:])

    overlap_fixtures(out)
    # Extra fields made of thousands of empty blocks.
    flood = b"\xfe\xca\x00\x00" * 16383
    write(out, "extra_flood.zip", build([Entry(n, b"x", extra=flood) for n in (b"a.txt", b"b.txt", b"c.txt")]))

    # No end record: local headers only; one name longer than 256 bytes.
    long_name = b"d/" + b"n" * 298
    write(out, "headers_only.bin", build([Entry(b"kept.txt", b"data"), Entry(long_name, b"more")])[:120 + 300])

    # A stub in front of an archive without entries.
    write(out, "stub_empty.zip", STUB + end_record(0, 0, 0))

    # A program without an end record, next to the last part "<base>.ZIP".
    sfx_dir = os.path.join(out, "sfx_split")
    os.makedirs(sfx_dir)
    write(sfx_dir, "setup.exe", STUB)
    write(sfx_dir, "setup.ZIP", build(two))


# Archives that Python's zipfile reads as well: its view of each directory,
# one entry a line (name, compressed size, size, CRC-32, method, low byte of
# the external attributes, position of the local header in the file).
LISTED = ["stored.zip", "deflated.zip", "zip64.zip", "encrypted.zip", "sfx_relative.exe", "sfx_adjusted.exe",
          "sevenzip.zip", "entries1500.zip", "empty.zip", "zip64_records.zip", "zip64_records_stub.zip",
          "utf8_name.zip"]


def write_listings(out):
    for name in LISTED:
        with zipfile.ZipFile(os.path.join(out, name)) as z:
            lines = ["%s\t%d\t%d\t%08x\t%d\t%d\t%d\n" % (i.filename, i.compress_size, i.file_size, i.CRC,
                                                          i.compress_type, i.external_attr & 0xFF, i.header_offset)
                     for i in z.infolist()]
        write(out, name + ".listing", "".join(lines).encode("utf-8"))


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    work = os.path.join(out, "work")
    tree = make_source_tree(work)
    info_zip_fixtures(out, tree)
    seven_zip_fixture(out, tree)
    python_fixtures(out)
    hand_made_fixtures(out)
    write_listings(out)
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
