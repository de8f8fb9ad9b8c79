#!/usr/bin/python3
"""pyftpdlib on loopback for the tests and benchmarks.

Usage: pyftpd_server.py ROOT USER PASSWORD [--lifeline PORT]
Serves ROOT read-only to USER on 127.0.0.1, a free port announced as
lifeline.py describes.
"""
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer

from lifeline import Lifeline, local_path


def main():
    lifeline = Lifeline()
    root, user, password = lifeline.args[:3]
    config_logging(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, local_path(root), perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    lifeline.announce(server.address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
