# python3's curses showing the list of bench/gui_list.zel: N rows
# ("item 00001" ...) in a pad, the selected one in reverse video and kept in
# sight as a text list keeps it; Down moves the selection, Escape ends.
#
#   python3 bench/gui_list.py <rows> <first selected>
import curses
import sys

n, start = int(sys.argv[1]), int(sys.argv[2])


def main(scr):
    curses.curs_set(0)
    curses.set_escdelay(25)
    # The screen itself is drawn once, empty: getch would otherwise refresh
    # it over the pad.
    scr.refresh()
    # The list within a margin of one cell, as the window lays it out.
    rows, columns = scr.getmaxyx()
    rows, columns = rows - 2, columns - 2
    pad = curses.newpad(n, columns)
    for i in range(n):
        pad.addstr(i, 0, "item %05d" % (i + 1))
    selected = start - 1
    top = max(0, selected - rows + 1)  # in sight, on the last row as a text list shows it
    pad.chgat(selected, 0, columns, curses.A_REVERSE)
    while True:
        pad.refresh(top, 0, 1, 1, rows, columns)
        key = scr.getch()
        if key == 27:
            return
        if key == curses.KEY_DOWN and selected < n - 1:
            pad.chgat(selected, 0, columns, curses.A_NORMAL)
            selected += 1
            if selected >= top + rows:
                top = selected - rows + 1
            pad.chgat(selected, 0, columns, curses.A_REVERSE)


curses.wrapper(main)
