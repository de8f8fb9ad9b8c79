#!/usr/bin/python3
"""vsftpd on loopback for the tests and benchmarks.

Usage: vsftpd_server.py ROOT WORKDIR
Writes a configuration into WORKDIR that serves ROOT read-only to the anonymous
user (USER anonymous, any password) on 127.0.0.1, prints the control port, then
becomes vsftpd (same process id), so the caller stops it by that id.
"""
import os
import random
import socket
import sys

VSFTPD = "/usr/sbin/vsftpd"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    root, workdir = sys.argv[1:3]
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
    config = os.path.join(workdir, "vsftpd.conf")
    with open(config, "w") as out:
        for key, value in settings.items():
            out.write(f"{key}={value}\n")
    print(port, flush=True)
    os.execv(VSFTPD, [VSFTPD, config])


if __name__ == "__main__":
    main()
