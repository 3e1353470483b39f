#!/usr/bin/env bash
# Delimited text to records and back: load-csv and to-csv of a generated
# 20 MB table (lines of 8 fields of letters and digits, one field in twenty
# holding a comma or a doubled quote, so quoted) against python3's
# csv.reader and csv.writer (LF line ends) on the same file. Each language
# runs two programs: "load" reads the file and splits it into records,
# "dump" does the same and then writes the records as text again; both
# print a length, and zel's answers must equal python3's or the script
# stops (the written texts are the same text).
#
# Wall time: median of REPS (default 3) whole-process runs, the languages
# in turn, less the language's start-up (an empty program); decoding is the
# "load" run, encoding the "dump" run less the "load" run. Instructions: the
# same over a 1 MB input under valgrind's callgrind, per record, on the same
# line. Then the peak resident memory of each program over the big input.
# Ratios zel/python3 (above 1: zel needs more). Targets: reading and
# writing at most python3's times.
#
# Then the same work timed in-process, which steadies the figures: each
# language's timed twin reads the text once and times the reading alone, then
# (from a value decoded once) the writing alone, RUNS times (default 5), the
# median of those; REPS rounds (default 3) of both languages, the median
# of the rounds (side_by_side.sh), against the same targets.
#
#   bash bench/csv.sh [--no-wall] [--no-count]
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C PYTHONHASHSEED=0

source bench/common.sh
source bench/side_by_side.sh

codec_bench_start csv.sh "$@"

"$PYTHON" - "$work/big.csv" 20000000 "$work/small.csv" 1000000 <<'PY'
import csv, io, random, sys
alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
random.seed(3)
def field():
    text = "".join(random.choice(alphabet) for _ in range(random.randint(1, 12)))
    roll = random.random()
    if roll < 0.025:
        return text + "," + text
    if roll < 0.05:
        return text + '"' + text
    return text
for path, size in ((sys.argv[1], int(sys.argv[2])), (sys.argv[3], int(sys.argv[4]))):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    while out.tell() < size:
        writer.writerow([field() for _ in range(8)])
    with open(path, "w", newline="") as f:
        f.write(out.getvalue())
PY

cat > "$work/load.zel" <<'ZEL'
Zel []
v: load-csv read to file! pick system/options/args 1
print length? v
ZEL
cat > "$work/dump.zel" <<'ZEL'
Zel []
v: load-csv read to file! pick system/options/args 1
print length? to-csv v
ZEL
cat > "$work/empty.zel" <<'ZEL'
Zel []
ZEL
cat > "$work/load.py" <<'PY'
import csv, sys
v = list(csv.reader(open(sys.argv[1], newline="")))
print(len(v))
PY
cat > "$work/dump.py" <<'PY'
import csv, io, sys
v = list(csv.reader(open(sys.argv[1], newline="")))
out = io.StringIO()
csv.writer(out, lineterminator="\n").writerows(v)
print(len(out.getvalue()))
PY
: > "$work/empty.py"

CODEC_TARGETS="1.0 1.0 -" codec_vs_python "$work/big.csv" "20 MB table" "$work/small.csv" "1 MB table" read write

if [ $wall = 1 ]; then
  timed_program zel read 'text: read data' '' 'r: none r: load-csv text' 'length? r'
  timed_program python3 read 'import csv, io
text = open(data, newline="").read(); r = None' '' 'r = None; r = list(csv.reader(io.StringIO(text, newline="")))' 'len(r)'
  timed_program zel write 'v: load-csv read data' '' 'r: none r: to-csv v' 'length? r'
  timed_program python3 write 'import csv, io
text = open(data, newline="").read(); r = None; v = list(csv.reader(io.StringIO(text, newline="")))' '' 'r = None; out = io.StringIO(); csv.writer(out, lineterminator="\n").writerows(v); r = out.getvalue()' 'len(r)'
  answer=$("$PYTHON" -S "$work/load.py" "$work/big.csv")
  REPS=${REPS:-3} side_timed_table "read, the work timed in-process" read "$work/big.csv" 1.0 "${RUNS:-5}" "$answer"
  answer=$("$PYTHON" -S "$work/dump.py" "$work/big.csv")
  REPS=${REPS:-3} side_timed_table "write, the work timed in-process" write "$work/big.csv" 1.0 "${RUNS:-5}" "$answer"
fi
