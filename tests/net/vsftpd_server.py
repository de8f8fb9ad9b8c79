#!/usr/bin/python3
"""vsftpd on loopback for the tests and benchmarks.

Usage: vsftpd_server.py ROOT WORKDIR [--tls CERTDIR NAME [--no-reuse]] [--lifeline PORT]
Writes a configuration into WORKDIR that serves ROOT read-only to the anonymous
user (USER anonymous, any password) on 127.0.0.1, runs vsftpd with it and,
once vsftpd accepts connections, announces the control port as lifeline.py
describes. vsftpd is stopped when this script ends. With --tls the login and every data
connection must be TLS (explicit, AUTH TLS) with the certificate NAME of
CERTDIR (see make_certificates.py, which makes them when missing), and each
data connection must resume the control connection's TLS session, unless
--no-reuse.
"""
import os
import random
import socket
import subprocess
import sys
import time

import make_certificates
from lifeline import Lifeline, local_path

VSFTPD = "/usr/sbin/vsftpd"
START_SECONDS = 10


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


# vsftpd names no port of its own: it is told one, and listens on it only
# some time after it has started.
def wait_until_serving(server, port):
    end = time.monotonic() + START_SECONDS
    while not accepts(port):
        if server.poll() is not None or time.monotonic() > end:
            stop(server)
            sys.exit("vsftpd did not start")
        time.sleep(0.02)


def stop(server):
    server.kill()
    server.wait()


def tls_settings(cert, key, reuse):
    return {
        "ssl_enable": "YES",
        "rsa_cert_file": cert,
        "rsa_private_key_file": key,
        "allow_anon_ssl": "YES",
        "force_anon_logins_ssl": "YES",
        "force_anon_data_ssl": "YES",
        "force_local_logins_ssl": "YES",
        "force_local_data_ssl": "YES",
        "require_ssl_reuse": "YES" if reuse else "NO",
        "ssl_ciphers": "HIGH",
    }


def main():
    lifeline = Lifeline()
    root, workdir = map(local_path, lifeline.args[:2])
    empty = os.path.join(workdir, "empty")
    os.makedirs(empty, exist_ok=True)
    os.chmod(empty, 0o755)
    port = free_port()
    # Below the ephemeral range, so that client sockets do not take them.
    passive = random.randrange(20000, 30000)
    settings = {
        "listen": "YES",
        "listen_ipv6": "NO",
        "listen_address": "127.0.0.1",
        "listen_port": port,
        "background": "NO",
        "anonymous_enable": "YES",
        "anon_root": root,
        "no_anon_password": "NO",
        "local_enable": "NO",
        "write_enable": "NO",
        "pasv_enable": "YES",
        "pasv_min_port": passive,
        "pasv_max_port": passive + 200,
        "pasv_address": "127.0.0.1",
        "port_enable": "YES",
        "connect_from_port_20": "NO",
        "secure_chroot_dir": empty,
        "seccomp_sandbox": "NO",
        "isolate": "NO",
        "isolate_network": "NO",
        "xferlog_enable": "NO",
        "ftp_username": "ftp",
        "nopriv_user": "nobody",
    }
    args = lifeline.args
    if "--tls" in args:
        cert, key = make_certificates.server_files([local_path(a) for a in args])
        settings.update(tls_settings(cert, key, "--no-reuse" not in args))
    config = os.path.join(workdir, "vsftpd.conf")
    with open(config, "w") as out:
        for key, value in settings.items():
            out.write(f"{key}={value}\n")
    server = subprocess.Popen([VSFTPD, config])
    # Killed without a wait: the end may come from a signal handler that
    # interrupted the wait below, and Popen cannot wait within its own wait.
    lifeline.on_end = server.kill
    wait_until_serving(server, port)
    lifeline.announce(port)
    server.wait()


if __name__ == "__main__":
    main()
