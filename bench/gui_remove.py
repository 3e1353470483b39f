"""Removing the children of a large container one by one, for bench/gui_remove.sh.

The bookkeeping a widget toolkit does for it, in plain python3: a registry of
widgets by handle, each with its parent and its set of children, and the
container's list of children. Each removal takes the last child off the list,
out of its parent's set and out of the registry, and drops the focus it held.
With "shared" (the second argument) every child also uses one font and one
para, whose lists of users (dictionaries, in order) it leaves when removed.
Prints the milliseconds the removals took.
"""
import sys
import time


class Widget:
    __slots__ = ("handle", "parent", "children", "text")

    def __init__(self, handle, parent, text):
        self.handle = handle
        self.parent = parent
        self.children = set()
        self.text = text
        if parent is not None:
            parent.children.add(handle)


n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
shared = len(sys.argv) > 2 and sys.argv[2] == "shared"
registry = {}
focused = None
font_users = {}
para_users = {}


def make(parent, text):
    w = Widget(len(registry) + 1, parent, text)
    registry[w.handle] = w
    return w


def destroy(w):
    global focused
    for h in list(w.children):
        destroy(registry[h])
    if w.parent is not None:
        w.parent.children.discard(w.handle)
    if focused is w:
        focused = w.parent
    font_users.pop(w.handle, None)
    para_users.pop(w.handle, None)
    del registry[w.handle]


window = make(None, "window")
make(window, "a")
panel = make(window, "panel")
pane = [make(panel, str(i)) for i in range(1, n + 1)]
if shared:
    for w in pane:
        font_users[w.handle] = w
        para_users[w.handle] = w
start = time.perf_counter()
while pane:
    destroy(pane.pop())
print("%.3f" % ((time.perf_counter() - start) * 1000))
