#!/usr/bin/env python3
"""mold then load gives the value back, for values the language makes itself.

Usage: mold_round_trip.py ZEL

Draws inputs here with a fixed seed (bit patterns of doubles, spread-out
decimal magnitudes, integers, texts of code points from every range that
molding escapes or quotes differently) and has zel make values of the
literal types from them with to: float!, percent!, time!, money!,
integer!, char!, string!, file!, binary!, tuple!, pair!, date!, the
word types and issue!, a path of a word and a text, and a block of some of
them. A conversion may refuse its input (an error); a value it makes must
mold to text that loads back as a strictly equal value (money! with
mold/all: mold cuts its places).
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

COUNT = 1500

PROGRAM = """Zel []
bad: 0
checked: 0
check: func [what v /local m back] [
    unless strict-equal? :v :v [exit]  ; NaN
    checked: checked + 1
    ; money! molds its places cut to system/options/money-digits, all of
    ; them with /all
    m: either money? :v [mold/all :v] [mold :v]
    back: try [load m]
    if any [error? :back not strict-equal? :back :v] [
        bad: bad + 1
        if bad <= 20 [
            print ["round trip:" what mold/flat m "->" either error? :back [form back/id] [mold/flat :back]]
        ]
    ]
]
; A conversion that refuses its input is no fault.
made: func [what code /local v] [unless error? set/any 'v try code [check what :v]]
foreach [bits n cps] [
%(inputs)s
] [
    f: to float! bits
    t: copy "" foreach c cps [append t to char! c]
    made 'float [f]
    made 'percent [to percent! f]
    made 'time [to time! f]
    made 'money [to money! f]
    made 'integer [n]
    made 'char [to char! first cps]
    made 'string [t]
    made 'file [to file! t]
    made 'binary [to binary! t]
    made 'tuple [to tuple! copy/part bits 3 + (n and 7)]
    made 'pair [to pair! reduce [n n / 3]]
    made 'date [to date! n]
    made 'word [to word! t]
    made 'set-word [to set-word! t]
    made 'get-word [to get-word! t]
    made 'lit-word [to lit-word! t]
    made 'refinement [to refinement! t]
    made 'issue [to issue! t]
    made 'path [to path! reduce ['a t]]
    made 'block [reduce [either strict-equal? f f [f] [0.5] n t]]
]
print ["checked" checked "failed" bad]
"""


def draw_double(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return struct.pack(">Q", rng.getrandbits(64))
    if kind == 1:
        return struct.pack(">d", rng.uniform(-1, 1) * 10.0 ** rng.randint(-300, 300) * rng.choice([1.0, 1e-23, 1e8]))
    if kind == 2:
        return struct.pack(">d", rng.randint(-10**6, 10**6) / rng.choice([1, 2, 8, 100, 3600]))
    return struct.pack(">d", rng.uniform(-1, 1) * 10.0 ** rng.randint(-20, 20))


RANGES = [(32, 126), (0, 31), (127, 159), (160, 255), (256, 0xD7FF), (0xE000, 0xFFFD), (0x10000, 0x10FFFF)]
SPECIALS = [ord(c) for c in '"{}^/:#@%;[]()<>\' \t\n\r\\$,.']


def draw_text(rng):
    cps = []
    for _ in range(rng.choice([1, 1, 2, 3, 5, 8, 60])):
        r = rng.random()
        if r < 0.5:
            cps.append(rng.randint(97, 122))
        elif r < 0.7:
            cps.append(rng.choice(SPECIALS))
        else:
            lo, hi = rng.choice(RANGES)
            cps.append(rng.randint(lo, hi))
    return cps


def main():
    rng = random.Random(7130)
    rows = []
    for _ in range(COUNT):
        n = rng.choice([rng.randint(-2**31, 2**31 - 1), rng.randint(-1000, 1000)])
        rows.append("#{%s} %d [%s]" % (draw_double(rng).hex().upper(), n,
                                       " ".join(str(c) for c in draw_text(rng))))
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write(PROGRAM % {"inputs": "\n".join(rows)})
        script = f.name
    # Thousands of loads: the collector's stress runs test the loader in the
    # case files.
    env = {k: v for k, v in os.environ.items() if k not in ("ZEL_GC_STRESS", "ZEL_STAMP_CHECK")}
    try:
        run = subprocess.run([sys.argv[1], script], capture_output=True, text=True, env=env, timeout=240)
    finally:
        os.unlink(script)
    last = run.stdout.strip().splitlines()[-1:] or [""]
    if run.returncode != 0 or not last[0].startswith("checked") or not last[0].endswith("failed 0"):
        print(run.stdout[-4000:] + run.stderr[-2000:])
        return 1
    return 0


sys.exit(main())
