# The driver the GUI benchmarks share: a program run in a pseudo-terminal of
# a given size, its output read into a libvterm screen (through ctypes, the
# library the pty tests use), keys written to it, and a wait for the screen
# to show what a step should show. The same driver runs our program and its
# python3 curses twin, so both pay the same for the terminal's side.
import ctypes
import ctypes.util
import os
import pty
import re
import select
import signal
import struct
import fcntl
import termios
import time

_lib = ctypes.CDLL(ctypes.util.find_library("vterm") or "libvterm.so.0")
_lib.vterm_new.restype = ctypes.c_void_p
_lib.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
_lib.vterm_free.argtypes = [ctypes.c_void_p]
_lib.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
_lib.vterm_obtain_screen.restype = ctypes.c_void_p
_lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
_lib.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
_lib.vterm_screen_enable_altscreen.argtypes = [ctypes.c_void_p, ctypes.c_int]
_lib.vterm_input_write.restype = ctypes.c_size_t
_lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
_lib.vterm_set_size.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_lib.vterm_keyboard_key.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_lib.vterm_keyboard_unichar.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int]
_lib.vterm_mouse_move.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int]
_lib.vterm_mouse_button.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_bool, ctypes.c_int]
_lib.vterm_output_read.restype = ctypes.c_size_t
_lib.vterm_output_read.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]


class _Pos(ctypes.Structure):
    _fields_ = [("row", ctypes.c_int), ("col", ctypes.c_int)]


class _Cell(ctypes.Structure):
    # VTermScreenCell of libvterm 0.1: six code points, the width, the
    # attribute bits (reverse is bit 5), the foreground and background.
    _fields_ = [("chars", ctypes.c_uint32 * 6), ("width", ctypes.c_char),
                ("attrs", ctypes.c_uint32), ("fg", ctypes.c_uint8 * 4), ("bg", ctypes.c_uint8 * 4)]


class _Rect(ctypes.Structure):
    _fields_ = [("start_row", ctypes.c_int), ("end_row", ctypes.c_int),
                ("start_col", ctypes.c_int), ("end_col", ctypes.c_int)]


_lib.vterm_screen_get_text.restype = ctypes.c_size_t
_lib.vterm_screen_get_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, _Rect]
_lib.vterm_screen_get_cell.restype = ctypes.c_int
_lib.vterm_screen_get_cell.argtypes = [ctypes.c_void_p, _Pos, ctypes.POINTER(_Cell)]


class Session:
    """A command in a pty of columns x rows, seen through libvterm."""

    def __init__(self, argv, columns, rows, env=None):
        self.columns, self.rows = columns, rows
        self.vt = _lib.vterm_new(rows, columns)
        _lib.vterm_set_utf8(self.vt, 1)
        self.screen = _lib.vterm_obtain_screen(self.vt)
        _lib.vterm_screen_enable_altscreen(self.screen, 1)
        _lib.vterm_screen_reset(self.screen, 1)
        self.bytes_read = 0
        e = dict(os.environ)
        e.pop("COLORTERM", None)
        e["TERM"] = "xterm-256color"
        e.update(env or {})
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
                os.execvpe(argv[0], argv, e)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self._cell = _Cell()

    def _answer(self):
        # What the terminal itself answers (a cursor position report).
        buf = ctypes.create_string_buffer(256)
        n = _lib.vterm_output_read(self.vt, buf, 256)
        if n:
            os.write(self.fd, buf.raw[:n])

    def pump(self, timeout):
        """Reads what the program wrote within timeout seconds; False at its end."""
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        if not data:
            return False
        self.bytes_read += len(data)
        _lib.vterm_input_write(self.vt, data, len(data))
        self._answer()
        return True

    def send(self, data):
        os.write(self.fd, data)

    # The keys libvterm knows by number (VTermKey): what they send depends
    # on the modes the program set, as on a real terminal.
    ENTER, TAB, BACKSPACE, ESCAPE, UP, DOWN, LEFT, RIGHT = range(1, 9)
    PAGE_UP, PAGE_DOWN = 13, 14

    def key(self, code):
        _lib.vterm_keyboard_key(self.vt, code, 0)
        self._answer()

    def cell(self, row, col):
        _lib.vterm_screen_get_cell(self.screen, _Pos(row, col), ctypes.byref(self._cell))
        c = self._cell
        ch = chr(c.chars[0]) if c.chars[0] else " "
        style = (bool(c.attrs & 0x20), bytes(c.fg), bytes(c.bg))
        return ch, style

    def row_text(self, row):
        """The row's characters (blank cells as spaces, wide ones once)."""
        buf = ctypes.create_string_buffer(self.columns * 4 + 4)
        n = _lib.vterm_screen_get_text(self.screen, buf, len(buf), _Rect(row, row + 1, 0, self.columns))
        return buf.raw[:n].decode("utf-8", "replace")

    def text(self):
        return "\n".join(self.row_text(r) for r in range(self.rows))

    def wait_for(self, test, timeout=20.0, what="the screen"):
        end = time.monotonic() + timeout
        while not test():
            left = end - time.monotonic()
            if left <= 0 or not self.pump(min(left, 1.0)):
                raise RuntimeError("timed out waiting for %s; screen:\n%s" % (what, self.text()))

    def find(self, pattern):
        """The (row, column) of the first match of a regex on the screen, or None."""
        for r in range(self.rows):
            m = re.search(pattern, self.row_text(r))
            if m:
                return r, m.start()
        return None

    def cpu_seconds(self):
        """User and system CPU of the program so far."""
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def measure(self, count, step):
        """Runs step(k) for k from 1 to count, then Escape and the program's
        end; prints "<wall ms> <cpu ms of the program> <bytes it wrote>" of
        the steps alone."""
        cpu0, bytes0, wall0 = self.cpu_seconds(), self.bytes_read, time.perf_counter()
        for k in range(1, count + 1):
            step(k)
        wall = time.perf_counter() - wall0
        cpu, written = self.cpu_seconds() - cpu0, self.bytes_read - bytes0
        self.key(self.ESCAPE)
        status = self.finish()
        if status != 0:
            raise SystemExit("the program ended with status %d" % status)
        print("%.3f %.3f %d" % (wall * 1000, cpu * 1000, written))

    def finish(self, timeout=20.0):
        """Reads to the end and reaps the program: its exit status."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            open_ = self.pump(0.2)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self._drain()
                _lib.vterm_free(self.vt)
                return os.waitstatus_to_exitcode(status)
            if not open_:
                time.sleep(0.01)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        raise RuntimeError("the program did not end; screen:\n" + self.text())

    def _drain(self):
        while True:
            try:
                r, _, _ = select.select([self.fd], [], [], 0)
                if not r or not os.read(self.fd, 65536):
                    break
            except OSError:
                break
        os.close(self.fd)
