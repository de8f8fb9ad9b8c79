#!/usr/bin/python3
"""pyftpdlib on loopback for the tests and benchmarks.

Usage: pyftpd_server.py ROOT USER PASSWORD
Serves ROOT read-only to USER on 127.0.0.1, a free port printed on stdout.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


def main():
    root, user, password = sys.argv[1:4]
    config_logging(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
