"""Showing many widgets that share one font, for bench/gui_link.sh.

The bookkeeping a widget toolkit does for it, in plain python3: each new
widget gets a handle in a registry, joins its parent's children and becomes
a user of its font and its para (lists of users as dictionaries, in order,
each asked first whether it holds the widget). With "shared" (the second
argument) all N widgets use one font and one para; with "own" each has its
own. Prints the milliseconds that took.
"""
import sys
import time


class Widget:
    __slots__ = ("handle", "parent", "children", "text", "font", "para")

    def __init__(self, handle, parent, text, font, para):
        self.handle = handle
        self.parent = parent
        self.children = set()
        self.text = text
        self.font = font
        self.para = para
        if parent is not None:
            parent.children.add(handle)


n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
shared = len(sys.argv) > 2 and sys.argv[2] == "shared"
registry = {}


def make(parent, text, font, para):
    w = Widget(len(registry) + 1, parent, text, font, para)
    registry[w.handle] = w
    for users in (font, para):
        if w.handle not in users:
            users[w.handle] = w
    return w


window = make(None, "window", {}, {})
panel = make(window, "panel", {}, {})
font, para = {}, {}
specs = [(str(i), font if shared else {}, para if shared else {}) for i in range(1, n + 1)]
start = time.perf_counter()
pane = [make(panel, text, f, p) for text, f, p in specs]
print("%.3f" % ((time.perf_counter() - start) * 1000))
