#!/usr/bin/env python3
"""A scripted FTP server for protocol cases real servers do not produce on demand.

Usage: fake_ftp_server.py SCRIPT LOG [--lifeline PORT]

Listens on 127.0.0.1 (a free port, announced as lifeline.py describes), takes one
control connection and plays SCRIPT, one directive per line (blanks before
a directive and blank lines are skipped):

  send TEXT        send TEXT and CR LF
  raw TEXT         send TEXT as it is (Python escapes such as \\r\\n are decoded)
  flood N          send N bytes of "x" without a line end
  lines N LEN      send N lines of LEN bytes of " " (a reply's continuation), each with CR LF
  expect WORD      read the client's next command line (logged)
  pasv TEXT        open a data listener and send TEXT with {p1} and {p2} replaced
  data N           send N pattern bytes over the data connection, then close it
                   (passive: accept on the listener; active: connect to the last PORT)
  datastall N S    send N pattern bytes, then keep the data connection open S seconds
  datafrom START N send pattern bytes START to START+N (a resumed transfer), then close
  drip N S         send N pattern bytes one at a time, S seconds apart, then close
  slowlines N S    send N lines of a reply's continuation, S seconds apart
  datafile PATH [N [S]]  send the file PATH (its first N bytes), then keep the
                   data connection open S seconds and close it
  stall S          sleep S seconds
  close            close the control connection
  next             close the control connection and accept the next one

Every command line received is appended to LOG. After the script, commands are
read and logged until the client closes the connection (at most 10 s).
"""
import codecs
import socket
import time

from lifeline import Lifeline, local_path


def pattern(n):
    return bytes((i * 7 + 3) % 256 for i in range(n))


class Session:
    def __init__(self, listener, log):
        self.listener = listener
        self.log = log
        self.control = None
        self.reader = None
        self.data_listener = None
        self.port_target = None
        self.accept_control()

    def accept_control(self):
        self.control, _ = self.listener.accept()
        self.reader = self.control.makefile("rb")

    def close_control(self):
        if self.control:
            self.reader.close()
            self.control.close()
        self.control = None

    def send(self, data):
        try:
            self.control.sendall(data)
        except OSError:
            pass

    def read_command(self):
        try:
            line = self.reader.readline()
        except OSError:
            return None
        if not line:
            return None
        text = line.decode("latin-1").rstrip("\r\n")
        self.log.write(text + "\n")
        self.log.flush()
        if text.upper().startswith("PORT "):
            numbers = [int(x) for x in text[5:].split(",")]
            self.port_target = (".".join(map(str, numbers[:4])), numbers[4] * 256 + numbers[5])
        return text

    def open_data(self):
        if self.data_listener:
            conn, _ = self.data_listener.accept()
            self.data_listener.close()
            self.data_listener = None
            return conn
        return socket.create_connection(self.port_target)

    def pasv(self, text):
        self.data_listener = socket.socket()
        self.data_listener.bind(("127.0.0.1", 0))
        self.data_listener.listen(1)
        port = self.data_listener.getsockname()[1]
        self.send((text.replace("{p1}", str(port // 256)).replace("{p2}", str(port % 256)) + "\r\n").encode())

    def data(self, count, hold_seconds=0, payload=None):
        conn = self.open_data()
        try:
            conn.sendall(pattern(count) if payload is None else payload[:count])
            time.sleep(hold_seconds)
        except OSError:
            pass
        conn.close()

    def play(self, directive, argument):
        if directive == "send":
            self.send((argument + "\r\n").encode("latin-1"))
        elif directive == "raw":
            self.send(codecs.decode(argument, "unicode_escape").encode("latin-1"))
        elif directive == "flood":
            self.send(b"x" * int(argument))
        elif directive == "lines":
            count, length = map(int, argument.split())
            for _ in range(count):
                self.send(b" " * length + b"\r\n")
        elif directive == "expect":
            self.read_command()
        elif directive == "pasv":
            self.pasv(argument)
        elif directive == "data":
            self.data(int(argument))
        elif directive == "datastall":
            count, seconds = argument.split()
            self.data(int(count), float(seconds))
        elif directive == "datafrom":
            start, count = map(int, argument.split())
            self.data(count, 0, pattern(start + count)[start:])
        elif directive == "drip":
            count, seconds = argument.split()
            conn = self.open_data()
            try:
                for byte in pattern(int(count)):
                    conn.sendall(bytes([byte]))
                    time.sleep(float(seconds))
            except OSError:
                pass
            conn.close()
        elif directive == "slowlines":
            count, seconds = argument.split()
            for i in range(int(count)):
                self.send(b" line %d\r\n" % i)
                time.sleep(float(seconds))
        elif directive == "datafile":
            path, *rest = argument.split()
            with open(path, "rb") as f:
                payload = f.read()
            count = int(rest[0]) if rest else len(payload)
            self.data(count, float(rest[1]) if len(rest) > 1 else 0, payload)
        elif directive == "stall":
            time.sleep(float(argument))
        elif directive == "close":
            self.close_control()
        elif directive == "next":
            self.close_control()
            self.accept_control()
        else:
            raise SystemExit("unknown directive: " + directive)

    def drain(self):
        if not self.control:
            return
        self.control.settimeout(10)
        try:
            while self.read_command() is not None:
                pass
        except OSError:
            pass


def main():
    lifeline = Lifeline()
    script_path, log_path = map(local_path, lifeline.args[:2])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    lifeline.announce(listener.getsockname()[1])
    with open(log_path, "w") as log:
        session = Session(listener, log)
        with open(script_path) as script:
            for raw_line in script:
                line = raw_line.rstrip("\n").lstrip(" ")  # the tests indent their scripts
                if not line.strip():
                    continue
                directive, _, argument = line.partition(" ")
                session.play(directive, argument)
        session.drain()
        session.close_control()


if __name__ == "__main__":
    main()
