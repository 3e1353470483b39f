#!/usr/bin/env bash
# Start-up to the first prompt on a terminal (a pty driven from python3):
# zel on a dumb terminal (TERM=dumb: no cursor query), on a terminal that
# answers the cursor query at once, and on one that never answers (the line
# editor waits up to 100 ms for it, then reads plain lines); against
# python3 -q -i and lua5.4 -i on the dumb terminal. The programs take turns
# for RUNS rounds (default 20); prints each one's median milliseconds and
# the ratios to lua and python (above 1: zel is slower). The goals: the
# dumb terminal's prompt as soon as the answering one's, the silent one's
# no more than the 100 ms wait later (it was a second). Beside the wall times, callgrind's instruction counts of
# one session each (start-up, the prompt, quitting) on the dumb terminal,
# when valgrind is there.
#
#   bash bench/first_prompt.sh
#
# ZEL names the program (default: zel of the release build, built when
# missing).
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
ensure_lua
ensure_zel
RUNS=${RUNS:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$PYTHON" - "$ZEL" "$RUNS" "$work" "$PYTHON" <<'EOF'
import os, pty, select, statistics, subprocess, sys, time

zel, runs, work, python = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

def session(argv, term, prompt, quit, answer, valgrind=None):
    """Milliseconds from the start to the prompt's appearance; the session
    is then ended with `quit`. `answer`: reply to cursor queries."""
    env = dict(os.environ, HOME=work)
    env.pop("TERM", None)
    env["TERM"] = term
    if valgrind:
        argv = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + valgrind] + argv
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(argv[0], argv, env)
    out, took = b"", None
    deadline = start + 60
    while time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 0.01)
        if not r:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        out += data
        if answer and b"\x1b[6n" in data:
            os.write(fd, b"\x1b[1;1R")
        if took is None and out.endswith(prompt):
            took = (time.monotonic() - start) * 1000
            os.write(fd, quit)
    os.waitpid(pid, 0)
    if took is None:
        sys.exit("no prompt from %s" % argv)
    return took

programs = [
    ("zel dumb", [zel], "dumb", b">> ", b"q\r", False),
    ("zel answers", [zel], "xterm-256color", b">> ", b"q\r", True),
    ("zel silent", [zel], "xterm-256color", b">> ", b"q\r", False),
    ("python3", [python, "-q", "-i"], "dumb", b">>> ", b"quit()\r", False),
    ("lua5.4", ["lua5.4", "-i"], "dumb", b"> ", b"os.exit()\r", False),
]
times = {name: [] for name, *_ in programs}
for p in programs:  # warm the file cache
    session(*p[1:])
for _ in range(runs):
    for name, *rest in programs:
        times[name].append(session(*rest))
median = {name: statistics.median(t) for name, t in times.items()}
print("%-12s %10s %10s %10s" % ("", "median ms", "/lua", "/python"))
for name in times:
    print("%-12s %10.2f %10.2f %10.2f" % (name, median[name], median[name] / median["lua5.4"],
                                           median[name] / median["python3"]))
print("dumb - answers: %.2f ms (goal: about 0); silent - answers: %.2f ms (goal: 100, the wait)"
      % (median["zel dumb"] - median["zel answers"], median["zel silent"] - median["zel answers"]))

if subprocess.run(["which", "valgrind"], capture_output=True).returncode == 0:
    counts = {}
    for name, *rest in programs:
        if name in ("zel answers", "zel silent"):
            continue
        path = os.path.join(work, "callgrind.out")
        session(*rest, valgrind=path)
        with open(path) as f:
            for line in f:
                if line.startswith("summary:") or line.startswith("totals:"):
                    counts[name] = int(line.split()[1])
    print("%-12s %10s %10s %10s" % ("", "Minstr", "/lua", "/python"))
    for name, c in counts.items():
        print("%-12s %10.2f %10.2f %10.2f" % (name, c / 1e6, c / counts["lua5.4"], c / counts["python3"]))
EOF
