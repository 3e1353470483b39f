#!/usr/bin/env bash
# JSON text to values and back: load-json and to-json of a generated 20 MB
# document (a list of records holding integers, floats, strings with a
# non-ASCII letter, logic values, null, a list and a nested object) against
# python3's json.loads and json.dumps (compact, non-ASCII kept) on the same
# file. Each language runs two programs: "load" reads the file and decodes
# it, "dump" does the same and then encodes the value again; both print a
# length, and zel's answers must equal python3's or the script stops (the
# encoded texts are the same text).
#
# Wall time: median of REPS (default 3) whole-process runs, the languages
# in turn, less the language's start-up (an empty program); decoding is the
# "load" run, encoding the "dump" run less the "load" run. Instructions: the
# same over a 1 MB input under valgrind's callgrind, per record, on the same
# line. Then the peak resident memory of each program over the big input.
# Ratios zel/python3 (above 1: zel needs more). Targets: decoding and
# encoding at most 1.5 times python3, the "load" run's peak memory at most
# python3's.
#
# Then the same work timed in-process, which steadies the figures: each
# language's timed twin reads the text once and times the decoding alone, then
# (from a value decoded once) the encoding alone, RUNS times (default 5), the
# median of those; REPS rounds (default 3) of both languages, the median
# of the rounds (side_by_side.sh), against the same targets.
#
#   bash bench/json.sh [--no-wall] [--no-count]
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C PYTHONHASHSEED=0

source bench/common.sh
source bench/side_by_side.sh

codec_bench_start json.sh "$@"

"$PYTHON" - "$work/big.json" 20000000 "$work/small.json" 1000000 <<'PY'
import json, random, sys
random.seed(7)
def record(i):
    return {"id": i, "name": "user%d" % i, "email": "u%d@example.com" % i,
            "score": round(random.random() * 1000, 3), "active": random.random() < 0.5,
            "tags": ["t%d" % random.randint(0, 50) for _ in range(3)],
            "address": {"street": "%d Main St" % random.randint(1, 9999),
                        "city": "Town \u00e9%d" % random.randint(0, 99), "zip": None}}
for path, size in ((sys.argv[1], int(sys.argv[2])), (sys.argv[3], int(sys.argv[4]))):
    records, n = [], 0
    while n < size:
        r = record(len(records))
        records.append(r)
        n += len(json.dumps(r, ensure_ascii=False).encode()) + 2
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(records, ensure_ascii=False))
PY

cat > "$work/load.zel" <<'ZEL'
Zel []
v: load-json read to file! pick system/options/args 1
print length? v
ZEL
cat > "$work/dump.zel" <<'ZEL'
Zel []
v: load-json read to file! pick system/options/args 1
print length? to-json v
ZEL
cat > "$work/empty.zel" <<'ZEL'
Zel []
ZEL
cat > "$work/load.py" <<'PY'
import json, sys
v = json.loads(open(sys.argv[1], encoding="utf-8").read())
print(len(v))
PY
cat > "$work/dump.py" <<'PY'
import json, sys
v = json.loads(open(sys.argv[1], encoding="utf-8").read())
print(len(json.dumps(v, ensure_ascii=False, separators=(",", ":"))))
PY
: > "$work/empty.py"

CODEC_TARGETS="1.5 1.5 1.0" codec_vs_python "$work/big.json" "20 MB document" "$work/small.json" "1 MB document" decode encode

if [ $wall = 1 ]; then
  timed_program zel decode 'text: read data' '' 'r: none r: load-json text' 'length? r'
  timed_program python3 decode 'import json
text = open(data, encoding="utf-8").read(); r = None' '' 'r = None; r = json.loads(text)' 'len(r)'
  timed_program zel encode 'v: load-json read data' '' 'r: none r: to-json v' 'length? r'
  timed_program python3 encode 'import json
text = open(data, encoding="utf-8").read(); r = None; v = json.loads(text)' '' 'r = None; r = json.dumps(v, ensure_ascii=False, separators=(",", ":"))' 'len(r)'
  answer=$("$PYTHON" -S "$work/load.py" "$work/big.json")
  REPS=${REPS:-3} side_timed_table "decode, the work timed in-process" decode "$work/big.json" 1.5 "${RUNS:-5}" "$answer"
  answer=$("$PYTHON" -S "$work/dump.py" "$work/big.json")
  REPS=${REPS:-3} side_timed_table "encode, the work timed in-process" encode "$work/big.json" 1.5 "${RUNS:-5}" "$answer"
fi
