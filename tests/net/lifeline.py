"""What every server script of the tests shares: the lifeline to the test
program that started it, and the reading of the paths that program names.

A test program starts a server with the option --lifeline PORT, having opened
a listener on that loopback port. The server connects there as it starts, and
sends the port it serves on as one line once it serves. It ends itself when that
connection ends or brings anything (the test program asks it to stop, or the
test program has ended, killed or not), and the test program knows the server
has ended when the connection closes from this side. Nothing here needs the
server's process id: a Windows test program under Wine cannot follow or stop
the Linux process it started through its process handle, and this way it
does not have to.

Without --lifeline the port is printed on standard output instead, for
scripts that run the servers from the shell, and the server ends on SIGTERM.
"""
import os
import signal
import socket
import sys
import threading

OPTION = "--lifeline"


class Lifeline:
    """Takes the option from the command line (the rest is in `args`) and ties
    the server to its starter from the start, so that a server that fails
    before it serves ends the starter's wait at once.

    `on_end`, when set, runs before the process exits because its starter is
    gone or asked it to stop (for instance to stop a server process of its
    own); it must be quick.
    """

    def __init__(self):
        args = sys.argv[1:]
        self.link = None
        self.on_end = None
        if OPTION in args:
            at = args.index(OPTION)
            self.link = self._connect(int(args[at + 1]))
            del args[at:at + 2]
            threading.Thread(target=self._watch, daemon=True).start()
        else:
            signal.signal(signal.SIGTERM, lambda *_: self._exit())
        self.args = args

    def announce(self, served_port):
        """Tells the starter the port the server serves on."""
        if self.link is None:
            print(served_port, flush=True)
        else:
            self.link.sendall(b"%d\n" % served_port)

    def _connect(self, port):
        try:
            link = socket.create_connection(("127.0.0.1", port), timeout=10)
        except OSError:
            os._exit(1)  # the starter is already gone
        link.settimeout(None)
        return link

    def _watch(self):
        try:
            self.link.recv(1)
        except OSError:
            pass
        self._exit()

    def _exit(self):
        if self.on_end:
            self.on_end()
        os._exit(0)


def local_path(path):
    """The path on this system of a path the test program names.

    A Windows program under Wine names its files by drive letter ("C:/users/...",
    "Z:\\tmp\\..."); Wine keeps each drive as a link in the prefix's dosdevices
    directory. Other paths are taken as they are.
    """
    if len(path) >= 3 and path[0].isalpha() and path[1] == ":" and path[2] in "/\\":
        prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
        drive = os.path.join(prefix, "dosdevices", path[:2].lower())
        return os.path.realpath(os.path.join(drive, path[3:].replace("\\", "/")))
    return path
