"""Runs every example of a Markdown guide (docs/guide.md) through zel and
compares what it prints with what the guide shows, so that the guide cannot
drift from what the program does.

    python3 run_guide.py ZEL GUIDE

The fenced blocks are run in the guide's order, in one temporary folder
(each example sees the files the ones before it left), by their info string:

  zel               a console session: lines after the prompt ">> " (and
                    after a continuation prompt such as "[    ") are typed,
                    the other lines are what the console prints. The typed
                    lines are piped into a fresh console.
  sh                shell commands after "$ ", run by bash with `zel` first
                    on PATH (standard error shown as a terminal shows it,
                    after standard output); the other lines are their output.
  LANG file=NAME    the block is the text of the file NAME.

Any other block fails the run: a guide's examples are all run. Lines are
compared without their trailing blanks and blank lines are skipped; a line
"..." of the guide's output stands for any lines (what the guide leaves
out). An HTTP server serves the folder; the guide's "127.0.0.1:8000" is the
server's address. Exits non-zero, naming the example's line, on a
difference.
"""

import http.server
import os
import re
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading

GUIDE_ADDRESS = "127.0.0.1:8000"
PROMPT = ">> "
CUE = re.compile(r"^[\[({<\"/]    ")  # the console's prompt inside an open delimiter


def blocks(text):
    """(line number, info string, lines) of each fenced block."""
    found, info, body, start = [], None, [], 0
    for number, line in enumerate(text.split("\n"), 1):
        if info is None:
            if line.startswith("```"):
                info, body, start = line[3:].strip(), [], number
        elif line.startswith("```"):
            found.append((start, info, body))
            info = None
        else:
            body.append(line)
    if info is not None:
        sys.exit("line %d: a block is not closed" % start)
    return found


def shown(lines):
    return [line.rstrip() for line in lines if line.strip()]


def matches(expected, got):
    """Whether the lines are the same, a line "..." of `expected` standing
    for any lines of `got`."""
    if not expected:
        return not got
    if expected[0] == "...":
        return any(matches(expected[1:], got[i:]) for i in range(len(got) + 1))
    return bool(got) and expected[0] == got[0] and matches(expected[1:], got[1:])


def console(zel, folder, lines, env):
    typed, expected = [], []
    for line in lines:
        if line.startswith(PROMPT):
            typed.append(line[len(PROMPT):])
        elif CUE.match(line) and typed:
            typed.append(line[5:])
        else:
            expected.append(line)
    run = subprocess.run([zel], input="\n".join(typed) + "\n", capture_output=True, text=True, cwd=folder,
                         env=env, timeout=60)
    got = run.stdout.split("\n")
    # The banner: its two lines and the empty one after them.
    if got[:1] and got[0].startswith("--== Zel"):
        got = got[3:]
    return shown(expected), shown(got), run.stderr


def shell(folder, lines, env):
    expected, got = [], []
    commands = [line[2:] for line in lines if line.startswith("$ ")]
    expected = [line for line in lines if not line.startswith("$ ")]
    for command in commands:
        run = subprocess.run(["bash", "-c", command], capture_output=True, text=True, cwd=folder, env=env,
                             timeout=60)
        got += run.stdout.split("\n") + run.stderr.split("\n")
    return shown(expected), shown(got), ""


def main():
    zel, guide = os.path.abspath(sys.argv[1]), sys.argv[2]
    folder = tempfile.mkdtemp(prefix="zel-guide-")
    tools = os.path.join(folder, ".bin")
    os.makedirs(tools)
    os.symlink(zel, os.path.join(tools, "zel"))
    env = dict(os.environ, HOME=folder, PATH=tools + os.pathsep + os.environ.get("PATH", ""))
    env.pop("TERM", None)

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def log_message(self, *args):
            pass

    server = socketserver.TCPServer(("127.0.0.1", 0), Quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    address = "127.0.0.1:%d" % server.server_address[1]

    failures = 0
    try:
        text = open(guide, encoding="utf-8").read()
        for number, info, body in blocks(text):
            body = [line.replace(GUIDE_ADDRESS, address) for line in body]
            words = info.split()
            file_name = next((w[5:] for w in words if w.startswith("file=")), None)
            if file_name:
                with open(os.path.join(folder, file_name), "w", encoding="utf-8") as f:
                    f.write("\n".join(body) + "\n")
                continue
            if words == ["zel"]:
                expected, got, errors = console(zel, folder, body, env)
            elif words == ["sh"]:
                expected, got, errors = shell(folder, body, env)
            else:
                print("line %d: a block of kind %r is no example this runner knows" % (number, info))
                failures += 1
                continue
            expected = [line.replace(address, GUIDE_ADDRESS) for line in expected]
            got = [line.replace(address, GUIDE_ADDRESS) for line in got]
            if not matches(expected, got) or errors:
                failures += 1
                print("line %d: the example prints something else" % number)
                print("--- the guide\n" + "\n".join(expected))
                print("--- zel\n" + "\n".join(got))
                if errors:
                    print("--- standard error\n" + errors)
    finally:
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        sys.exit("%d example(s) of %s differ" % (failures, guide))


main()
