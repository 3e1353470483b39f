#!/usr/bin/env python3
"""to-integer of date! values against Python's datetime.

Usage: epoch_seconds.py ZEL

A table of dates, drawn here with a fixed seed from 1902 to 2037, each with
a time of day (whole, half and quarter seconds) and a zone from -12:00 to
+14:00 in steps of 15 minutes, with extra weight on the hours around
midnight where the UTC moment falls on another day than the local date.
zel answers to-integer of each date literal; the expected count is the
seconds since 1-Jan-1970 UTC from datetime, rounded to the nearest second
(a half rounds up).
"""
import datetime
import fractions
import math
import random
import subprocess
import sys
import tempfile

MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def draw(rng):
    day = datetime.date(1902, 1, 1) + datetime.timedelta(days=rng.randrange(49000))
    if rng.random() < 0.5:
        hour = rng.choice([0, 1, 22, 23])
    else:
        hour = rng.randrange(24)
    minute, second = rng.randrange(60), rng.randrange(60)
    quarter = rng.choice([0, 0, 1, 2, 3])
    zone = rng.randrange(-48, 57)  # quarter hours
    return day, hour, minute, second, quarter, zone


def literal(day, hour, minute, second, quarter, zone):
    sign = "-" if zone < 0 else "+"
    z = abs(zone)
    seconds = "%02d" % second + ("" if quarter == 0 else "." + ["", "25", "5", "75"][quarter])
    return "%d-%s-%d/%d:%02d:%s%s%02d:%02d" % (
        day.day, MONTHS[day.month - 1], day.year, hour, minute, seconds, sign, z // 4, z % 4 * 15)


def expected(day, hour, minute, second, quarter, zone):
    tz = datetime.timezone(datetime.timedelta(minutes=15 * zone))
    moment = datetime.datetime(day.year, day.month, day.day, hour, minute, second, tzinfo=tz)
    whole = (moment - EPOCH) // datetime.timedelta(seconds=1)
    return math.floor(fractions.Fraction(whole) + fractions.Fraction(quarter, 4) + fractions.Fraction(1, 2))


def main():
    zel = sys.argv[1]
    rng = random.Random(20200101)
    rows = [draw(rng) for _ in range(3000)]
    rows.append((datetime.date(2020, 1, 1), 0, 0, 0, 0, 4))  # 1-Jan-2020/0:00:00+01:00
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write("Zel []\nforeach d [\n")
        for row in rows:
            f.write(literal(*row) + "\n")
        f.write("] [print to-integer d]\nprint \"end\"\n")
        script = f.name
    out = subprocess.run([zel, script], capture_output=True, text=True, timeout=120).stdout.split()
    if not out or out[-1] != "end" or len(out) != len(rows) + 1:
        print("epoch check: zel did not finish:\n" + "\n".join(out[-20:]))
        return 1
    bad = 0
    for row, got in zip(rows, out):
        want = expected(*row)
        if int(got) != want:
            bad += 1
            if bad <= 10:
                print("to-integer %s gives %s, datetime %d" % (literal(*row), got, want))
    return 1 if bad else 0


sys.exit(main())
