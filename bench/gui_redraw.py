# python3's curses drawing the frames of bench_gui_redraw (bench/gui_redraw.cpp
# holds the pattern): in the full round every cell is set with addstr and
# the frame shown with redrawwin and refresh; in the cell round the grid is
# set once and each frame changes one cell and refreshes.
#
#   python3 bench/gui_redraw.py <frames> full|cell <result file>
#
# Writes "<cpu ms of redrawwin and refresh> <cpu ms of the addstr calls>".
import curses
import sys
import time

PAIRS = 200
frames, round_, result = int(sys.argv[1]), sys.argv[2], sys.argv[3]


def main(scr):
    curses.start_color()
    curses.curs_set(0)
    for k in range(PAIRS):
        curses.init_pair(k + 1, 16 + 5 * k % 216, 16 + (11 * k + 100) % 216)
    rows, columns = scr.getmaxyx()
    pairs = [curses.color_pair(k + 1) for k in range(PAIRS)]
    style = [[(curses.A_BOLD if (x + y) % 7 == 0 else 0) | (curses.A_UNDERLINE if (3 * x + y) % 11 == 0 else 0)
              for x in range(columns)] for y in range(rows)]

    def put(y, x, ch, attr):
        try:
            scr.addstr(y, x, ch, attr)
        except curses.error:
            pass  # the last cell: the cursor cannot move past it

    def fill(f):
        for y in range(rows):
            line = style[y]
            for x in range(columns):
                put(y, x, chr(65 + (x + y + f) % 26), pairs[(x + f) % PAIRS] | line[x])

    refresh_ms = fill_ms = 0.0
    if round_ == "cell":
        fill(0)
        scr.refresh()
    for f in range(frames):
        start = time.process_time()
        if round_ == "full":
            fill(f)
        else:
            x, y = f % columns, f // columns % rows
            put(y, x, chr(97 + f % 26), pairs[x % PAIRS] | style[y][x])
        middle = time.process_time()
        if round_ == "full":
            scr.redrawwin()
        scr.refresh()
        end = time.process_time()
        fill_ms += (middle - start) * 1000
        refresh_ms += (end - middle) * 1000
    with open(result, "w") as out:
        out.write("%.3f %.3f\n" % (refresh_ms, fill_ms))


curses.wrapper(main)
