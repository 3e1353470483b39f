#!/usr/bin/env bash
# Splitting comma-separated text into fields: a PARSE rule that collects
# every field of a generated 10 MB text (lines of 8 fields of 1 to 12
# letters and digits) against python3's re.findall and str.split (lines,
# then commas) and lua5.4's string.gmatch doing the same. Each program reads
# the file, splits it and prints the number of fields; the four answers
# must agree or the script stops.
#
# In-process (the figure the target, zel at most python3's re, is read
# from): each language's timed twin reads the text once and times the
# split alone RUNS times (default 7), the median of those; REPS rounds
# (default 5), the median of the rounds (side_by_side.sh).
# Whole processes beside it: wall time, CPU time (user and system) and
# minor page faults: REPS rounds
# (default 5), each running every program as a whole process, the
# programs interleaved; each run less the start-up of its language (an
# empty program run right after it); the medians, and the ratios
# zel / other (above 1: zel is slower).
# Instructions: each program runs once more over a 1 MB text under
# valgrind's callgrind; its count less the empty program's, per field.
#
#   bash bench/parse_csv.sh [--no-wall] [--no-count]
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C PYTHONHASHSEED=0

source bench/common.sh
source bench/side_by_side.sh

read_bench_flags parse_csv.sh "$@"
ensure_lua
ensure_zel
if [ $count = 1 ] && ! command -v valgrind >/dev/null; then
  echo "valgrind is needed for the instruction counts (or --no-count)" >&2; exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_csv_texts "$work/big.csv" "$work/small.csv"

cat > "$work/split.zel" <<'ZEL'
Zel []
text: read to file! pick system/options/args 1
field: complement make bitset! ",^/"
fields: parse text [collect some [keep some field [#"," | #"^/"]]]
print length? fields
ZEL
cat > "$work/empty.zel" <<'ZEL'
Zel []
ZEL
cat > "$work/fields_re.py" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
print(len(re.findall(r"[^,\n]+", text)))
PY
cat > "$work/fields_split.py" <<'PY'
import sys
text = open(sys.argv[1]).read()
print(sum(len(line.split(",")) for line in text.split("\n") if line))
PY
: > "$work/empty.py"
cat > "$work/gmatch.lua" <<'LUA'
local f = assert(io.open(arg[1], "rb"))
local text = f:read("a")
f:close()
local n = 0
for _ in text:gmatch("[^,\n]+") do n = n + 1 end
print(n)
LUA
: > "$work/empty.lua"

timed_program zel fields 'text: read data field: complement make bitset! ",^/"' '' \
  'r: none r: parse text [collect some [keep some field [#"," | #"^/"]]]' 'length? r'
timed_program python3 fields 'import re
text = open(data).read(); r = None' '' 'r = None; r = re.findall(r"[^,\n]+", text)' 'len(r)'
timed_program lua5.4 fields 'local f = assert(io.open(data, "rb")) local text = f:read("a") f:close() local r' \
  '' 'r = nil r = {} local n = 0 for s in text:gmatch("[^,\n]+") do n = n + 1 r[n] = s end' '#r'

progs=(zel re split gmatch)
declare -A label=([zel]="zel parse" [re]="python3 re" [split]="python3 split" [gmatch]="lua5.4 gmatch")
command_of() {  # prog, empty?: the command in cmd
  case $1 in
    zel) cmd=("$ZEL" "$work/$([ "$2" = empty ] && echo empty || echo split).zel") ;;
    re | split) cmd=("$PYTHON" -S "$work/$([ "$2" = empty ] && echo empty || echo "fields_$1").py") ;;
    gmatch) cmd=(lua5.4 "$work/$([ "$2" = empty ] && echo empty || echo gmatch).lua") ;;
  esac
}

answers() {  # file: the answers of the four programs, which must agree
  local first="" got
  for p in "${progs[@]}"; do
    command_of $p work
    got=$("${cmd[@]}" "$1") || fail "${cmd[*]}"
    [ -z "$first" ] && first=$got
    [ "$got" = "$first" ] || fail "${label[$p]} answers $got, zel $first"
  done
  echo "$first"
}

declare -A ms cpu faults ir
if [ $wall = 1 ]; then
  fields=$(answers "$work/big.csv")
  side_timed_table "10 MB, $fields fields, the split timed in-process; lua5.4's gmatch" fields "$work/big.csv" 1.0 "${RUNS:-7}" "$fields"
  n=${#progs[@]}
  for ((r = 0; r < ${REPS:-5}; r++)); do
    # Each round starts from the next program, so that a change of the
    # machine's load falls on all of them alike.
    for ((i = 0; i < n; i++)); do
      p=${progs[(r + i) % n]}
      command_of $p work
      t=$(stats_of "${cmd[@]}" "$work/big.csv")
      command_of $p empty
      e=$(stats_of "${cmd[@]}" "$work/big.csv")
      read -r tw tc tf ew ec ef <<< "$t $e"
      awk -v t="$tw" -v e="$ew" 'BEGIN { print t - e }' >> "$work/$p.ms"
      awk -v t="$tc" -v e="$ec" 'BEGIN { print t - e }' >> "$work/$p.cpu"
      echo $((tf - ef)) >> "$work/$p.faults"
    done
  done
  for p in "${progs[@]}"; do
    ms[$p]=$(median < "$work/$p.ms")
    cpu[$p]=$(median < "$work/$p.cpu")
    faults[$p]=$(median < "$work/$p.faults")
  done
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0) ? a / b : 0 }'; }
  echo "10 MB, $fields fields: medians of ${REPS:-5} interleaved rounds, less start-up; ratios zel/this"
  for p in "${progs[@]}"; do
    printf "  %-15s wall %9.2f ms %6.2f   cpu %9.2f ms %6.2f   faults %7d %6.2f\n" "${label[$p]}" \
      "${ms[$p]}" "$(ratio "${ms[zel]}" "${ms[$p]}")" "${cpu[$p]}" "$(ratio "${cpu[zel]}" "${cpu[$p]}")" \
      "${faults[$p]}" "$(ratio "${faults[zel]}" "${faults[$p]}")"
  done
fi

if [ $count = 1 ]; then
  small=$(answers "$work/small.csv")
  total_of() {  # prog, empty?: instructions of one run over the small text
    command_of "$1" "$2"
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "${cmd[@]}" "$work/small.csv" \
      2>&1 >/dev/null | awk '/Collected/ { gsub(",", "", $4); print $4 }'
  }
  echo "1 MB, $small fields: callgrind instructions per field, less start-up"
  for p in "${progs[@]}"; do
    t=$(total_of $p work) e=$(total_of $p empty)
    [ -n "$t" ] && [ -n "$e" ] || fail "no count for ${label[$p]}"
    ir[$p]=$(awk -v t="$t" -v e="$e" -v n="$small" 'BEGIN { printf "%.1f", (t - e) / n }')
  done
  for p in "${progs[@]}"; do
    printf "  %-15s %9s Ir   zel/this %6.2f\n" "${label[$p]}" "${ir[$p]}" \
      "$(awk -v a="${ir[zel]}" -v b="${ir[$p]}" 'BEGIN { print a / b }')"
  done
fi
