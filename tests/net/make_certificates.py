#!/usr/bin/python3
"""Certificates for the TLS tests and benchmarks, made with the openssl command.

Usage: make_certificates.py DIR   (or ensure(DIR) from the server scripts)
Writes into DIR, unless a whole set is there already, each server certificate with
its key in NAME.pem / NAME.key:
  ca.pem        the test's authority (what CertificadoCA / --cacert names)
  server        localhost and 127.0.0.1, signed by ca.pem
  wrongname     other.example only, signed by ca.pem
  expired       localhost and 127.0.0.1, signed by ca.pem, valid only in 2020
  unknown       localhost and 127.0.0.1, signed by an authority nobody trusts
"""
import fcntl
import os
import subprocess
import sys

LOCAL_NAMES = "DNS:localhost,IP:127.0.0.1"
NEW_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]  # quick to make


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def unique_suffix(directory):
    """Each set's authorities get names of their own: a chain engine that
    looks an issuer up by name (Wine's, with tests of several programs
    running at once) must never find another set's authority of that name."""
    return os.path.basename(os.path.normpath(directory))


def make_authority(directory, name):
    openssl("req", "-x509", *NEW_KEY, "-keyout", name + ".key", "-out", name + ".pem",
            "-days", "3650", "-subj", "/CN=Test authority %s %s" % (name, unique_suffix(directory)),
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            cwd=directory)


# `openssl ca` is the command that can date a certificate in the past.
def sign(directory, name, authority, names, start=None, end=None):
    openssl("req", *NEW_KEY, "-keyout", name + ".key", "-out", name + ".csr",
            "-subj", "/CN=" + names.split(",")[0].split(":")[1], cwd=directory)
    extensions = os.path.join(directory, name + ".ext")
    with open(extensions, "w") as out:
        out.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\nsubjectAltName=%s\n" % names)
    database = os.path.join(directory, authority + ".db")
    open(database, "a").close()
    config = os.path.join(directory, authority + ".cnf")
    with open(config, "w") as out:
        out.write("[ca]\ndefault_ca=test\n[test]\ndatabase=%s\nnew_certs_dir=%s\nserial=%s\n"
                  "default_md=sha256\npolicy=any\nunique_subject=no\n[any]\ncommonName=supplied\n"
                  % (database, directory, os.path.join(directory, authority + ".serial")))
    serial = os.path.join(directory, authority + ".serial")
    if not os.path.exists(serial):
        with open(serial, "w") as out:
            out.write("01\n")
    dates = ["-startdate", start, "-enddate", end] if start else ["-days", "3650"]
    openssl("ca", "-batch", "-config", config, "-cert", authority + ".pem", "-keyfile", authority + ".key",
            "-in", name + ".csr", "-out", name + ".pem", "-extfile", extensions, "-notext", *dates, cwd=directory)


def ensure(directory):
    # Two servers of one test may start at once: the second waits for the
    # first one's set, or it would take a certificate of one set and the
    # authority of another (or none at all).
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "making.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(directory, "unknown.pem")):  # the last one made
            return
        make_authority(directory, "ca")
        make_authority(directory, "other-ca")
        sign(directory, "server", "ca", LOCAL_NAMES)
        sign(directory, "wrongname", "ca", "DNS:other.example")
        sign(directory, "expired", "ca", LOCAL_NAMES, "20200101000000Z", "20200201000000Z")
        sign(directory, "unknown", "other-ca", LOCAL_NAMES)


def server_files(args):
    """The certificate and key a server script's "--tls DIR NAME" names, made first if need be."""
    at = args.index("--tls")
    directory, name = args[at + 1], args[at + 2]
    ensure(directory)
    return os.path.join(directory, name + ".pem"), os.path.join(directory, name + ".key")


def main():
    ensure(sys.argv[1])


if __name__ == "__main__":
    main()
