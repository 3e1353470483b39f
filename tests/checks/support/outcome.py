"""What the checks that compare zel with a tool or with python3 share: the
differences found, and the report that ends the check.

A check puts this folder on its path and appends to `failures` (or calls
`check`); `finish` prints each difference, then the agreement or their
count, and ends the process with status 1 when there were any.
"""
import sys

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def finish(agreed):
    for line in failures:
        print(line)
    print(agreed if not failures else f"{len(failures)} differences")
    sys.exit(1 if failures else 0)
