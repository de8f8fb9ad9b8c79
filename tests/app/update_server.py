#!/usr/bin/python3
"""A real FTP server (pyftpdlib) for the updater's end-to-end tests and demo.

Serves ROOT to the two update accounts ("airdsira8" and "to8203", password
"mardek37") on 127.0.0.1. Prints the port it listens on as the first line of
stdout, then serves until killed. --fault makes it misbehave on RETR:
  truncate  sends half of the file and then closes the data connection normally
  stall     answers 150 and then sends nothing, forever
"""
import argparse
import io
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

USERS = ("airdsira8", "to8203")
PASSWORD = "mardek37"


class TruncatingFS(AbstractedFS):
    def open(self, filename, mode):
        with super().open(filename, mode) as f:
            data = f.read()
        return io.BytesIO(data[: len(data) // 2])


class StallingHandler(FTPHandler):
    def ftp_RETR(self, file):
        self.respond("150 File status okay. About to open data connection.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--fault", choices=["none", "truncate", "stall"], default="none")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    for user in USERS:
        authorizer.add_user(user, PASSWORD, args.root, perm="elr")
    handler = StallingHandler if args.fault == "stall" else FTPHandler
    handler.authorizer = authorizer
    handler.use_sendfile = False
    if args.fault == "truncate":
        handler.abstracted_fs = TruncatingFS
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", args.port), handler)
    print(server.socket.getsockname()[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
