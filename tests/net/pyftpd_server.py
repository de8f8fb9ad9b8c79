#!/usr/bin/python3
"""pyftpdlib on loopback for the tests and benchmarks.

Usage: pyftpd_server.py ROOT USER PASSWORD [writable] [rate=BYTES] [--tls CERTDIR NAME] [--lifeline PORT]
Serves ROOT read-only (with "writable": also to upload, rename and delete)
to USER on 127.0.0.1, a free port announced as lifeline.py describes; with
"rate=BYTES" it sends at most that many bytes a second on a data connection
(a link slower than loopback). With --tls the login and the data connections
must be TLS (explicit, AUTH TLS) with the certificate NAME of CERTDIR (see
make_certificates.py, which makes them when missing).
"""
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer

import make_certificates
from lifeline import Lifeline, local_path


def main():
    lifeline = Lifeline()
    root, user, password = lifeline.args[:3]
    config_logging(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    flags = lifeline.args[3:]
    authorizer.add_user(user, password, local_path(root), perm="elradfmw" if "writable" in flags else "elr")
    handler = FTPHandler
    if "--tls" in lifeline.args:
        handler = TLS_FTPHandler
        handler.certfile, handler.keyfile = make_certificates.server_files([local_path(a) for a in lifeline.args])
        handler.tls_control_required = True
        handler.tls_data_required = True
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
