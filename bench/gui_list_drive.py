# Drives one run of a list program (bench/gui_list.zel or its curses twin
# bench/gui_list.py) in an 80x24 pty: waits for the first frame, then sends
# Down STEPS times, one at a time, each time waiting for the frame that shows
# the next row selected, and Escape at the end.
#
#   python3 bench/gui_list_drive.py <rows> <first> <steps> -- <command...>
#
# Prints "<wall ms of the steps> <cpu ms of the program over the steps>
# <bytes it wrote over the steps>".
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gui_pty  # noqa: E402

n, first, steps = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
argv = sys.argv[sys.argv.index("--") + 1:]
s = gui_pty.Session(argv, 80, 24)


def label(i):
    return "item %05d" % i


# The look of the selected row is learnt from the first frame: the style of
# the selected label's first cell, against that of a label beside it.
def style_of(i):
    at = s.find(label(i))
    return at and s.cell(at[0], at[1])[1]


other = first + 1 if first == 1 else first - 1
s.wait_for(lambda: style_of(first) and style_of(other) and style_of(first) != style_of(other),
           what="the first frame, its selection set apart")
selected_style = style_of(first)


def shows_selected(i):
    at = s.find(label(i))
    return at is not None and s.cell(at[0], at[1])[1] == selected_style


s.wait_for(lambda: shows_selected(first), what="the first selection")


def step(k):
    s.key(s.DOWN)
    s.wait_for(lambda: shows_selected(first + k), what="row %d selected" % (first + k))


s.measure(steps, step)
