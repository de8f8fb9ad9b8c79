#!/usr/bin/env python3
"""The updater's window with its gauge: the real window on a virtual X server
(Xvfb), compared pixel by pixel with the gauge's own rendering, a modal dialog
that keeps the loop served, and the terminal fallback without a display.

usage: window_test.py DEMO PROGRAM [--screenshot PATH WINDOW_MANAGER]
DEMO is the gauge_window_demo program, PROGRAM the updater itself. With --screenshot the window in the
middle of a download, framed by the window manager given (openbox, say), is
saved as PNG (the picture in the docs) and no test runs.
"""
import os
import re
import select
import subprocess
import sys
import tempfile
import unittest

CAPTION = "Atualizar versão (Bremtalor) v 1"
DIALOG_CAPTION = "Confirmar"
SCREEN = (800, 600)
OUTER = (368, 151)
CLIENT = (360, 124)  # the outer size less the desktop's classic frame and caption
GAUGE = (16, 72, 329, 17)
RED_LABEL = (48, 19)
BLUE_LABEL = (47, 18)
BUTTON_FACE = (192, 192, 192)
REPLY_TIMEOUT = 60  # seconds; only guards against a hang
IDLE_CPU_LIMIT = 0.2  # seconds of processor time in a second of waiting: a spinning loop takes about 1

DEMO = None
PROGRAM = None
MESSAGE_CAPTION = "Atualizarversaobremtalor"  # the application title


def read_ppm(data):
    """(width, height, rows of (r, g, b)) from a binary PPM."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos:pos + width * height * 3]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


class VirtualDisplay:
    """An Xvfb server on a display number it picks itself."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], REPLY_TIMEOUT)
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                self.server.kill()
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def run(self, *command):
        return subprocess.run(command, env=self.env(), check=True, capture_output=True).stdout

    def screenshot(self):
        return read_ppm(self.run("import", "-window", "root", "-depth", "8", "ppm:-"))

    def windows(self):
        """{caption: (id, x, y, width, height)} of the top-level windows."""
        found = {}
        listing = self.run("xwininfo", "-root", "-tree").decode("utf-8", "replace")
        for m in re.finditer(r'^\s*(0x[0-9a-f]+) "(.*)":.* (\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)$',
                             listing, re.MULTILINE):
            window_id, caption, width, height, x, y = m.groups()
            found[caption] = (window_id, int(x), int(y), int(width), int(height))
        return found

    def wait_for_window(self, caption):
        for _ in range(REPLY_TIMEOUT * 10):
            if caption in self.windows():
                return self.windows()[caption]
            subprocess.run(["sleep", "0.1"])
        raise AssertionError("no window " + caption)


class Demo:
    """The demo program, answering one line per command on standard output."""

    def __init__(self, env):
        self.stderr = tempfile.TemporaryFile()
        env = dict(env, LSAN_OPTIONS="print_suppressions=0")
        self.process = subprocess.Popen([DEMO], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.stderr, env=env)
        try:
            self.kind = self.reply()
            assert self.reply() == "shown"
        except BaseException:
            self.kill()
            raise

    def reply(self):
        ready, _, _ = select.select([self.process.stdout], [], [], REPLY_TIMEOUT)
        line = self.process.stdout.readline().decode() if ready else ""
        if not line:
            raise AssertionError("the demo did not answer")
        return line.strip()

    def send(self, command):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()

    def ask(self, command):
        self.send(command)
        return self.reply()

    def finish(self):
        self.send("quit")
        assert self.process.wait(REPLY_TIMEOUT) == 0
        self.stderr.seek(0)
        output = self.stderr.read().decode()
        self.kill()
        return output

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.stderr):
            stream.close()


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def busy_seconds_while_idle(pid):
    """CPU time used over one second in which nothing happens."""
    before = cpu_seconds(pid)
    subprocess.run(["sleep", "1"])
    return cpu_seconds(pid) - before


def region(rows, left, top, width, height):
    return [row[left:left + width] for row in rows[top:top + height]]


def bounding_box(rows, wanted):
    points = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row) if wanted(p)]
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


# The headline is smoothed: edge pixels are mixtures, so a pixel counts as
# red or blue when that channel clearly dominates.
def reddish(p):
    return p[0] - max(p[1], p[2]) >= 100


def bluish(p):
    return p[2] - max(p[0], p[1]) >= 100


@unittest.skipIf(os.environ.get("WINDOW_TEST_TERMINAL_ONLY"), "built without the window toolkit")
class GraphicalWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.temp.cleanup)
        cls.display = VirtualDisplay().__enter__()
        cls.addClassCleanup(cls.display.__exit__, None, None, None)
        cls.demo = Demo(cls.display.env())
        cls.addClassCleanup(cls.demo.kill)
        if cls.demo.kind != "gui":
            raise AssertionError("the demo did not open the virtual display")

    def gauge_matches_its_rendering(self, total, received, percent):
        self.assertEqual(self.demo.ask("transfer %d %d" % (total, received)), "percent %d" % percent)
        dump = os.path.join(self.temp.name, "gauge%d.ppm" % percent)
        self.assertEqual(self.demo.ask("dump " + dump), "dumped")
        with open(dump, "rb") as f:
            width, height, expected = read_ppm(f.read())
        self.assertEqual((width, height), GAUGE[2:])
        _, x, y, _, _ = self.display.windows()[CAPTION]
        _, _, screen = self.display.screenshot()
        shown = region(screen, x + GAUGE[0], y + GAUGE[1], GAUGE[2], GAUGE[3])
        self.assertTrue(shown == expected, "the window does not show the gauge's image at %d %%" % percent)

    def test_window_has_its_caption_size_and_place(self):
        window_id, x, y, width, height = self.display.windows()[CAPTION]
        self.assertEqual((width, height), CLIENT)
        self.assertEqual((x, y), ((SCREEN[0] - OUTER[0]) // 2, (SCREEN[1] - OUTER[1]) // 2))
        props = self.display.run("xprop", "-id", window_id, "_NET_WM_NAME", "_MOTIF_WM_HINTS").decode()
        self.assertIn('"%s"' % CAPTION, props)
        # move and resize only; border, resize handles and title, no buttons
        self.assertIn("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x6, 0xe, 0x0, 0x0", props)

    def test_headline_is_blue_with_a_red_shadow_below_right(self):
        _, x, y, _, _ = self.display.windows()[CAPTION]
        _, _, screen = self.display.screenshot()
        client = region(screen, x, y, *CLIENT)
        above_gauge = client[:GAUGE[1]]
        red = bounding_box(above_gauge, reddish)
        blue = bounding_box(above_gauge, bluish)
        self.assertIsNotNone(red)
        self.assertIsNotNone(blue)
        self.assertGreaterEqual(red[0], RED_LABEL[0])
        self.assertGreaterEqual(red[1], RED_LABEL[1])
        self.assertGreaterEqual(blue[0], BLUE_LABEL[0])
        self.assertGreaterEqual(blue[1], BLUE_LABEL[1])
        self.assertEqual((red[2] - blue[2], red[3] - blue[3]), (1, 1), (red, blue))
        self.assertLess(red[3], GAUGE[1])
        self.assertEqual(client[5][5], BUTTON_FACE)
        self.assertEqual(client[GAUGE[1] - 2][GAUGE[0] + 100], BUTTON_FACE)

    def test_resizing_leaves_the_controls_where_they_are(self):
        window_id = self.display.windows()[CAPTION][0]
        self.display.run("xdotool", "windowsize", "--sync", window_id, "500", "200")
        try:
            self.assertEqual(self.display.windows()[CAPTION][3:], (500, 200))
            self.gauge_matches_its_rendering(1000, 250, 25)
        finally:
            self.display.run("xdotool", "windowsize", "--sync", window_id, *map(str, CLIENT))

    def test_waiting_window_sleeps(self):
        self.assertLess(busy_seconds_while_idle(self.demo.process.pid), IDLE_CPU_LIMIT)

    def test_gauge_shows_exactly_its_offscreen_image(self):
        for received, percent in ((0, 0), (420, 42), (1000, 100)):
            with self.subTest(percent=percent):
                self.gauge_matches_its_rendering(1000, received, percent)

    def test_modal_dialog_keeps_the_loop_served_and_gives_the_answer(self):
        self.demo.send("ask yesno")
        self.display.wait_for_window(DIALOG_CAPTION)
        # Centred like the window, the dialog covers the gauge: it is moved
        # aside. Then a command arrives while the dialog is up, and the gauge
        # repaints.
        self.display.run("xdotool", "search", "--name", "^%s$" % DIALOG_CAPTION, "windowmove", "--sync", "0", "0")
        self.gauge_matches_its_rendering(1000, 730, 73)
        self.assertIn(DIALOG_CAPTION, self.display.windows())
        self.assertLess(busy_seconds_while_idle(self.demo.process.pid), IDLE_CPU_LIMIT)
        # "N&o to all" answers to its underlined key.
        self.type_into_dialog("key", "o")
        self.assertEqual(self.demo.reply(), "answer NoToAll")
        self.assertNotIn(DIALOG_CAPTION, self.display.windows())

    def type_into_dialog(self, *keys):
        self.display.run("xdotool", "search", "--name", "^%s$" % DIALOG_CAPTION, "windowfocus")
        self.display.run("xdotool", *keys)

    def test_each_dialog_answers_by_its_keys_and_closing_gives_the_safe_answer(self):
        cases = [
            ("yesno", ["key", "y"], "Yes"),
            ("yesno", ["key", "a"], "YesToAll"),
            ("yesno", ["key", "Escape"], "No"),
            ("abort", ["key", "r"], "Retry"),
            ("abort", ["key", "i"], "Ignore"),
            ("abort", ["key", "Escape"], "Abort"),
            ("okcancel", ["key", "Return"], "OK"),
            ("okcancel", ["key", "Escape"], "Cancel"),
            ("input", ["type", "senha 1"], None),  # typed, then confirmed below
            ("input", ["key", "Escape"], "Cancel"),
            ("message", ["key", "Return"], "OK"),
            ("error", ["key", "Escape"], "OK"),
        ]
        for kind, keys, answer in cases:
            with self.subTest(kind=kind, keys=keys):
                self.demo.send("ask " + kind)
                self.display.wait_for_window(DIALOG_CAPTION)
                self.type_into_dialog(*keys)
                if answer is None:
                    self.type_into_dialog("key", "Return")
                    answer = "OK senha 1"
                self.assertEqual(self.demo.reply(), "answer " + answer)


@unittest.skipIf(os.environ.get("WINDOW_TEST_TERMINAL_ONLY"), "built without the window toolkit")
class ProgramOnTheDisplay(unittest.TestCase):
    def test_no_server_reachable_shows_the_window_then_the_message_and_ends(self):
        with VirtualDisplay() as display, tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "Zelmarin.ini"), "w") as ini:
                ini.write("[BDados]\nTipo=Standard\nCaminho=%s\n"
                          "[Atualizacao]\nServidorPrincipal=127.0.0.1:1\nServidorReserva=127.0.0.1:1\n" % work)
            odbc = os.path.join(work, "odbc.ini")
            open(odbc, "w").close()
            env = dict(display.env(), ODBCSYSINI=work, ODBCINI=odbc, LSAN_OPTIONS="print_suppressions=0")
            program = subprocess.Popen([PROGRAM], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                display.wait_for_window(MESSAGE_CAPTION)
                self.assertIn(CAPTION, display.windows())
                display.run("xdotool", "search", "--name", "^%s$" % MESSAGE_CAPTION, "windowfocus")
                display.run("xdotool", "key", "Return")
                _, errors = program.communicate(timeout=REPLY_TIMEOUT)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.communicate()
            self.assertEqual(program.returncode, 0, errors)
            self.assertEqual(errors.decode(), "", "nothing goes to the terminal when there is a display")


class TerminalFallback(unittest.TestCase):
    def short_download(self, env):
        demo = Demo(env)
        self.addCleanup(demo.kill)
        self.assertEqual(demo.kind, "terminal")
        for received in range(0, 1001, 50):
            demo.ask("transfer 1000 %d" % received)
        return demo.finish()

    def test_without_display_the_terminal_shows_title_headline_and_a_line_per_ten_percent(self):
        expected = CAPTION + "\nAtualizando versão\n" + "".join("%d%%\n" % p for p in range(0, 101, 10))
        no_display = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        for name, env in (("no DISPLAY", no_display), ("unreachable display", dict(no_display, DISPLAY=":7999"))):
            with self.subTest(name):
                self.assertEqual(self.short_download(env), expected)


def save_screenshot(path, window_manager):
    """The window 42 % into a download, with the frame a window manager draws."""
    with VirtualDisplay() as display:
        manager = subprocess.Popen([window_manager], env=display.env(), stderr=subprocess.DEVNULL)
        try:
            subprocess.run(["sleep", "1"])  # the manager takes over the screen
            demo = Demo(display.env())
            demo.ask("transfer 1843200 774144")
            subprocess.run(["sleep", "1"])  # the frame is drawn
            _, x, y, width, height = display.windows()[CAPTION]
            margin, caption_height = 16, 32
            display.run("import", "-window", "root", "-crop",
                        "%dx%d+%d+%d" % (width + 2 * margin, height + 2 * margin + caption_height,
                                         x - margin, y - margin - caption_height), "+repage", path)
            demo.finish()
        finally:
            manager.terminate()
            manager.wait()


if __name__ == "__main__":
    DEMO, PROGRAM = sys.argv[1:3]
    if len(sys.argv) > 5 and sys.argv[3] == "--screenshot":
        save_screenshot(sys.argv[4], sys.argv[5])
    else:
        unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
