# python3's curses showing the screen of bench/gui_redraw_view.zel: 100
# boxes in ten rows of ten, coloured, each showing its number and a count;
# the Nth key pressed writes N into box N modulo 100 and the screen is
# refreshed; Escape ends.
#
#   python3 bench/gui_redraw_view.py
import curses


def label(i, n):
    return "f%03d =%05d=" % (i, n)


def main(scr):
    curses.curs_set(0)
    curses.set_escdelay(25)
    curses.start_color()
    boxes = []
    for i in range(1, 101):
        row, column = (i - 1) // 10, (i - 1) % 10
        y, x = 1 + row * 4, 1 + column * 19
        if i % 2:
            curses.init_pair(i, curses.COLOR_WHITE, 16 + i * 37 % 216)
            attr = curses.color_pair(i)
        else:
            attr = curses.A_REVERSE if i == 2 else curses.A_NORMAL
        boxes.append((y, x, attr))

    def draw(i, n):
        y, x, attr = boxes[i - 1]
        for k in range(3):
            scr.addstr(y + k, x, " " * 18, attr)
        scr.addstr(y + 1, x + 1, label(i, n), attr)

    for i in range(1, 101):
        draw(i, 0)
    scr.refresh()
    keys = 0
    while True:
        key = scr.getch()
        if key == 27:
            return
        keys += 1
        draw((keys - 1) % 100 + 1, keys)
        scr.refresh()


curses.wrapper(main)
