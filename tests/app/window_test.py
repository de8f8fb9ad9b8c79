#!/usr/bin/env python3
"""The updater's window with its gauge: the real window on a virtual X server
(Xvfb), compared pixel by pixel with the gauge's own rendering, a modal dialog
that keeps the loop served, and the terminal fallback without a display.

usage: window_test.py DEMO PROGRAM [--emulator WINE] [--screenshot PATH [WINDOW_MANAGER]]
                      [unittest arguments]
DEMO is the gauge_window_demo program, PROGRAM the updater itself. With
--emulator both are the Windows build, run by Wine: its windows are Win32
windows that Wine shows on the same virtual display. With --screenshot the
window in the middle of a download, framed by the window manager given
(openbox, say; under Wine the window draws its own frame), is saved as PNG
(the picture in the docs) and no test runs.
"""
import argparse
import os
import re
import select
import subprocess
import sys
import tempfile
import unittest

from wine_prefix import WinePrefix

CAPTION = "Atualizar versão (Bremtalor) v 1"
DIALOG_CAPTION = "Confirmar"
SCREEN = (800, 600)
OUTER = (368, 151)
CLIENT = (360, 124)  # the outer size less the desktop's classic frame and caption
FRAME = (OUTER[0] - CLIENT[0]) // 2
CAPTION_BAR = OUTER[1] - CLIENT[1] - 2 * FRAME
GAUGE = (16, 72, 329, 17)
RED_LABEL = (48, 19)
BLUE_LABEL = (47, 18)
MWM_FUNC_CLOSE = 0x20  # in the functions word of _MOTIF_WM_HINTS
REPLY_TIMEOUT = 60  # seconds; only guards against a hang
IDLE_CPU_LIMIT = 0.2  # seconds of processor time in a second of waiting: a spinning loop takes about 1

DEMO = None
PROGRAM = None
EMULATOR = None  # Wine, for the Windows build
MESSAGE_CAPTION = "Atualizarversaobremtalor"  # the application title


def on_windows():
    return EMULATOR is not None


def command(program):
    return [EMULATOR, program] if on_windows() else [program]


# Wine draws a Win32 window's frame and caption itself, inside its X window,
# with the classic sizes the design was made for; an FLTK window is the
# client area alone, framed by the window manager if there is one.
def x_window_size():
    return OUTER if on_windows() else CLIENT


def client_origin(x, y):
    """Where the client area of the X window at x, y begins."""
    return (x + FRAME, y + FRAME + CAPTION_BAR) if on_windows() else (x, y)


# The window's colour, the system's button face: the classic scheme on Linux,
# Wine's default scheme on Windows.
def button_face():
    return (245, 245, 245) if on_windows() else (192, 192, 192)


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
    """An Xvfb server on a display number it picks itself; with the Windows
    build, a Wine prefix for the programs shown on it."""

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
        self.prefix = WinePrefix() if on_windows() else None
        return self

    def __exit__(self, *exc):
        if self.prefix:
            self.prefix.close()
        self.server.terminate()
        self.server.wait(REPLY_TIMEOUT)

    def env(self):
        return dict(os.environ, DISPLAY=self.name, **(self.prefix.env() if self.prefix else {}))

    def run(self, *command):
        return subprocess.run(command, env=self.env(), check=True, capture_output=True, timeout=REPLY_TIMEOUT).stdout

    def screenshot(self):
        return read_ppm(self.run("import", "-window", "root", "-depth", "8", "ppm:-"))

    def windows(self):
        """{caption: (id, x, y, width, height)} of the top-level windows on the screen (mapped)."""
        # A window is named before it is mapped (Wine's are), and one not yet
        # mapped can take no keys.
        mapped = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""], env=self.env(),
                                capture_output=True, timeout=REPLY_TIMEOUT).stdout.split()
        found = {}
        listing = self.run("xwininfo", "-root", "-tree").decode("utf-8", "replace")
        for m in re.finditer(r'^\s*(0x[0-9a-f]+) "(.*)":.* (\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)$',
                             listing, re.MULTILINE):
            window_id, caption, width, height, x, y = m.groups()
            if str(int(window_id, 16)).encode() in mapped:
                found[caption] = (window_id, int(x), int(y), int(width), int(height))
        return found

    def wait_for_window(self, caption, size=None):
        """The window's (id, x, y, width, height) once it is there (with that size)."""
        for _ in range(REPLY_TIMEOUT * 10):
            window = self.windows().get(caption)
            if window and (size is None or window[3:] == size):
                return window
            subprocess.run(["sleep", "0.1"])
        raise AssertionError("no window %s of size %s" % (caption, size))

    def type_into(self, window_id, *keys):
        self.run("xdotool", "windowfocus", window_id)
        self.run("xdotool", *keys)

    def motif_hints(self, window_id):
        """The _MOTIF_WM_HINTS words: flags, functions, decorations, input mode, status."""
        props = self.run("xprop", "-id", window_id, "_MOTIF_WM_HINTS").decode()
        return [int(word, 16) for word in props.split("=", 1)[1].split(",")]


class Demo:
    """The demo program, answering one line per command on standard output."""

    def __init__(self, env, cwd=None):
        self.stderr = tempfile.TemporaryFile()
        env = dict(env, LSAN_OPTIONS="print_suppressions=0")
        self.process = subprocess.Popen(command(DEMO), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.stderr, env=env, cwd=cwd)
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
        # The Windows C run-time writes its line ends as CR LF.
        output = self.stderr.read().decode().replace("\r\n", "\n")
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
        # The demo writes its gauge images into the temporary directory.
        cls.demo = Demo(cls.display.env(), cwd=cls.temp.name)
        cls.addClassCleanup(cls.demo.kill)
        if cls.demo.kind != "gui":
            raise AssertionError("the demo did not open the virtual display")

    def client_area_origin(self):
        _, x, y, _, _ = self.display.windows()[CAPTION]
        return client_origin(x, y)

    def gauge_matches_its_rendering(self, total, received, percent):
        self.assertEqual(self.demo.ask("transfer %d %d" % (total, received)), "percent %d" % percent)
        dump = "gauge%d.ppm" % percent
        self.assertEqual(self.demo.ask("dump " + dump), "dumped")
        with open(os.path.join(self.temp.name, dump), "rb") as f:
            width, height, expected = read_ppm(f.read())
        self.assertEqual((width, height), GAUGE[2:])
        x, y = self.client_area_origin()
        _, _, screen = self.display.screenshot()
        shown = region(screen, x + GAUGE[0], y + GAUGE[1], GAUGE[2], GAUGE[3])
        self.assertTrue(shown == expected, "the window does not show the gauge's image at %d %%" % percent)

    def test_window_has_its_caption_size_and_place(self):
        window_id, x, y, width, height = self.display.windows()[CAPTION]
        self.assertEqual((width, height), x_window_size())
        self.assertEqual((x, y), ((SCREEN[0] - OUTER[0]) // 2, (SCREEN[1] - OUTER[1]) // 2))
        props = self.display.run("xprop", "-id", window_id, "_NET_WM_NAME").decode()
        self.assertIn('"%s"' % CAPTION, props)
        hints = self.display.motif_hints(window_id)
        if on_windows():
            # Wine derives the hints from the window's style; it offers the
            # close function whenever the window is enabled (a window
            # without a close button still gets Alt+F4) and takes it back
            # while a modal dialog disables the window.
            hints[1] &= ~MWM_FUNC_CLOSE
        # move and resize only; border, resize handles and title, no menu and no buttons
        self.assertEqual(hints, [0x3, 0x6, 0xe, 0x0, 0x0])

    def test_headline_is_blue_with_a_red_shadow_below_right(self):
        x, y = self.client_area_origin()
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
        self.assertEqual(client[5][5], button_face())
        self.assertEqual(client[GAUGE[1] - 2][GAUGE[0] + 100], button_face())

    def test_resizing_leaves_the_controls_where_they_are(self):
        self.resize_window(500, 200)
        try:
            self.gauge_matches_its_rendering(1000, 250, 25)
        finally:
            self.resize_window(*x_window_size())

    def resize_window(self, width, height):
        window_id, x, y, old_width, old_height = self.display.windows()[CAPTION]
        if on_windows():
            # Wine keeps its windows where the program put them; the user
            # drags the frame's lower right corner.
            corner = (x + old_width - 1, y + old_height - 1)
            # The server takes the fake pointer events in order; xdotool's
            # --sync would wait in vain for a move that Wine's drag hides or
            # that is not needed.
            self.display.run("xdotool", "mousemove", *map(str, corner), "mousedown", "1",
                             "mousemove", str(corner[0] + width - old_width),
                             str(corner[1] + height - old_height), "mouseup", "1")
        else:
            self.display.run("xdotool", "windowsize", "--sync", window_id, str(width), str(height))
        self.display.wait_for_window(CAPTION, (width, height))

    def test_waiting_window_sleeps(self):
        self.assertLess(busy_seconds_while_idle(self.demo.process.pid), IDLE_CPU_LIMIT)

    def test_gauge_shows_exactly_its_offscreen_image(self):
        for received, percent in ((0, 0), (420, 42), (1000, 100)):
            with self.subTest(percent=percent):
                self.gauge_matches_its_rendering(1000, received, percent)

    def test_modal_dialog_keeps_the_loop_served_and_gives_the_answer(self):
        self.demo.send("ask yesno")
        dialog = self.display.wait_for_window(DIALOG_CAPTION)[0]
        # Centred like the window, the dialog covers the gauge: it is moved
        # aside. Then a command arrives while the dialog is up, and the gauge
        # repaints.
        self.display.run("xdotool", "windowmove", "--sync", dialog, "0", "0")
        self.gauge_matches_its_rendering(1000, 730, 73)
        self.assertIn(DIALOG_CAPTION, self.display.windows())
        self.assertLess(busy_seconds_while_idle(self.demo.process.pid), IDLE_CPU_LIMIT)
        # "N&o to all" answers to its underlined key.
        self.display.type_into(dialog, "key", "o")
        self.assertEqual(self.demo.reply(), "answer NoToAll")
        self.assertNotIn(DIALOG_CAPTION, self.display.windows())

    def test_each_dialog_answers_by_its_keys_and_closing_gives_the_safe_answer(self):
        cases = [
            ("yesno", ["key", "y"], "Yes"),
            ("yesno", ["key", "a"], "YesToAll"),
            ("yesno", ["key", "Escape"], "No"),
            ("abort", ["key", "r"], "Retry"),
            ("abort", ["key", "i"], "Ignore"),
            # The system's Abort / Retry / Ignore box on Windows cannot be
            # closed without an answer.
            ("abort", ["key", "a" if on_windows() else "Escape"], "Abort"),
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
                dialog = self.display.wait_for_window(DIALOG_CAPTION)[0]
                self.display.type_into(dialog, *keys)
                if answer is None:
                    self.display.type_into(dialog, "key", "Return")
                    answer = "OK senha 1"
                self.assertEqual(self.demo.reply(), "answer " + answer)
                self.assertNotIn(DIALOG_CAPTION, self.display.windows())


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
            program = subprocess.Popen(command(PROGRAM), cwd=work, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                message = display.wait_for_window(MESSAGE_CAPTION)[0]
                self.assertIn(CAPTION, display.windows())
                display.type_into(message, "key", "Return")
                _, errors = program.communicate(timeout=REPLY_TIMEOUT)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.communicate()
            self.assertEqual(program.returncode, 0, errors)
            self.assertEqual(errors.decode(), "", "nothing goes to the terminal when there is a display")


@unittest.skipIf(os.environ.get("WINDOW_TEST_TERMINAL_ONLY"), "built without the window toolkit")
class ClosingTheWindow(unittest.TestCase):
    def test_the_systems_close_key_closes_the_main_window_and_the_program_ends(self):
        if not on_windows():
            self.skipTest("on X a close from the keyboard is the window manager's, and the test display has none")
        with VirtualDisplay() as display:
            demo = Demo(display.env())
            self.addCleanup(demo.kill)
            display.type_into(display.wait_for_window(CAPTION)[0], "key", "alt+F4")
            self.assertEqual(demo.process.wait(REPLY_TIMEOUT), 0)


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
    """The window 42 % into a download, with the frame a window manager (or Wine) draws."""
    with VirtualDisplay() as display:
        manager = None
        if window_manager:
            manager = subprocess.Popen([window_manager], env=display.env(), stderr=subprocess.DEVNULL)
            subprocess.run(["sleep", "1"])  # the manager takes over the screen
        try:
            demo = Demo(display.env())
            demo.ask("transfer 1843200 774144")
            subprocess.run(["sleep", "1"])  # the frame is drawn
            _, x, y, width, height = display.windows()[CAPTION]
            margin = 16
            caption_height = 32 if window_manager else 0
            display.run("import", "-window", "root", "-crop",
                        "%dx%d+%d+%d" % (width + 2 * margin, height + 2 * margin + caption_height,
                                         x - margin, y - margin - caption_height), "+repage", path)
            demo.finish()
        finally:
            if manager:
                manager.terminate()
                manager.wait()


def parse_arguments():
    global DEMO, PROGRAM, EMULATOR
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("demo")
    parser.add_argument("program")
    parser.add_argument("--emulator")
    parser.add_argument("--screenshot", nargs="+", metavar=("PATH", "WINDOW_MANAGER"))
    known, rest = parser.parse_known_args()
    DEMO, PROGRAM, EMULATOR = os.path.abspath(known.demo), os.path.abspath(known.program), known.emulator
    return known.screenshot, [sys.argv[0]] + rest


if __name__ == "__main__":
    screenshot, unittest_arguments = parse_arguments()
    if screenshot:
        save_screenshot(screenshot[0], screenshot[1] if len(screenshot) > 1 else None)
    else:
        # Each case is named as it ends, so a run stopped by the time limit
        # still shows how far it came.
        unittest.main(argv=unittest_arguments, verbosity=2)
