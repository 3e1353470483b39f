# Drives one run of bench/gui_redraw_view.zel or its curses twin in a 200x50
# pty: waits for the first screen, then sends KEYS keys one at a time, each
# time waiting for the screen to show the count it writes, and Escape.
#
#   python3 bench/gui_redraw_view_drive.py <keys> -- <command...>
#
# Prints "<wall ms of the keys> <cpu ms of the program over them> <bytes it
# wrote over them>".
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gui_pty  # noqa: E402

keys = int(sys.argv[1])
argv = sys.argv[sys.argv.index("--") + 1:]
s = gui_pty.Session(argv, 200, 50)
s.wait_for(lambda: s.find("f100 =00000=") is not None, what="the first screen")


def step(k):
    s.send(b"x")
    s.wait_for(lambda: s.find("=%05d=" % k) is not None, what="count %d" % k)


s.measure(keys, step)
