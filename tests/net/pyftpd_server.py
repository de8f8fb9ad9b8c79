#!/usr/bin/python3
"""pyftpdlib on loopback for the tests and benchmarks.

Usage: pyftpd_server.py ROOT USER PASSWORD [writable] [rate=BYTES] [--lifeline PORT]
Serves ROOT read-only (with "writable": also to upload, rename and delete)
to USER on 127.0.0.1, a free port announced as lifeline.py describes; with
"rate=BYTES" it sends at most that many bytes a second on a data connection
(a link slower than loopback).
"""
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer

from lifeline import Lifeline, local_path


def main():
    lifeline = Lifeline()
    root, user, password = lifeline.args[:3]
    config_logging(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    flags = lifeline.args[3:]
    authorizer.add_user(user, password, local_path(root), perm="elradfmw" if "writable" in flags else "elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    for flag in flags:
        if flag.startswith("rate="):
            ThrottledDTPHandler.write_limit = int(flag[len("rate="):])
            handler.dtp_handler = ThrottledDTPHandler
            handler.use_sendfile = False
    server = FTPServer(("127.0.0.1", 0), handler)
    lifeline.announce(server.address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
