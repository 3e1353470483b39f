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
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gui_pty  # noqa: E402

keys = int(sys.argv[1])
argv = sys.argv[sys.argv.index("--") + 1:]
s = gui_pty.Session(argv, 200, 50)
s.wait_for(lambda: s.find("f100 =00000=") is not None, what="the first screen")
cpu0, bytes0, wall0 = s.cpu_seconds(), s.bytes_read, time.perf_counter()
for k in range(1, keys + 1):
    s.send(b"x")
    s.wait_for(lambda: s.find("=%05d=" % k) is not None, what="count %d" % k)
wall = time.perf_counter() - wall0
cpu, written = s.cpu_seconds() - cpu0, s.bytes_read - bytes0
s.key(s.ESCAPE)
status = s.finish()
if status != 0:
    raise SystemExit("the program ended with status %d" % status)
print("%.3f %.3f %d" % (wall * 1000, cpu * 1000, written))
