#!/usr/bin/env bash
# split and replace/all over generated comma-separated text (lines of 8
# fields of 1 to 12 letters and digits): `split text ","` against python3's
# str.split and lua5.4's string.gmatch; `replace/all text "," ";"` (a value
# as long as the pattern) and `replace/all text "," " ; "` (a longer one)
# against python3's str.replace and lua5.4's string.gsub with a plain
# pattern. Each program reads the file, does the work and prints a count
# (pieces, or the length of the text replaced), which must agree.
#
# In-process (the figure the targets are read from): each language's timed
# twin reads the file once and times the work alone RUNS times (default
# 15; 7 at 10 MB), the median of those; REPS rounds (default 5) of every language, the
# median of the rounds (side_by_side.sh). Targets: split at most 1.5 times
# python3, replace at most 2 times.
# Whole processes beside it: each program less the one that only reads the
# file, wall, CPU and minor faults, medians of REPS rounds. Instructions:
# callgrind over 1 MB, per byte, less the reading program. Then replace's
# instructions per match over 10 KB, 100 KB and 1 MB, which stay flat when
# the work is linear. Ratios zel/this (above 1: zel is slower).
#
#   bash bench/split_replace.sh [--no-wall] [--no-count]
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C PYTHONHASHSEED=0

source bench/common.sh
source bench/side_by_side.sh

read_bench_flags split_replace.sh "$@"
ensure_lua
ensure_zel

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_csv_texts "$work/10MB.csv" "$work/1MB.csv"
head -c 100000 "$work/1MB.csv" > "$work/100KB.csv"
head -c 10000 "$work/1MB.csv" > "$work/10KB.csv"

read_zel='text: read to file! pick system/options/args 1'
printf 'Zel []\n%s\nprint length? text\n' "$read_zel" > "$work/read.zel"
printf 'Zel []\n%s\nprint length? split text ","\n' "$read_zel" > "$work/split.zel"
printf 'Zel []\n%s\nprint length? replace/all text "," ";"\n' "$read_zel" > "$work/replace.zel"
printf 'Zel []\n%s\nprint length? replace/all text "," " ; "\n' "$read_zel" > "$work/replace-long.zel"
read_py='import sys
text = open(sys.argv[1]).read()'
printf '%s\nprint(len(text))\n' "$read_py" > "$work/read.py"
printf '%s\nprint(len(text.split(",")))\n' "$read_py" > "$work/split.py"
printf '%s\nprint(len(text.replace(",", ";")))\n' "$read_py" > "$work/replace.py"
printf '%s\nprint(len(text.replace(",", " ; ")))\n' "$read_py" > "$work/replace-long.py"
read_lua='local f = assert(io.open(arg[1], "rb")) local text = f:read("a") f:close()'
printf '%s\nprint(#text)\n' "$read_lua" > "$work/read.lua"
# gmatch skips empty pieces, which these texts never hold. The pieces are
# kept in a table, as split keeps them in a block.
split_lua='r = {} local n = 0 for s in text:gmatch("[^,]+") do n = n + 1 r[n] = s end'
printf '%s\nlocal r\n%s\nprint(#r)\n' "$read_lua" "$split_lua" > "$work/split.lua"
printf '%s\nprint(#text:gsub(",", ";"))\n' "$read_lua" > "$work/replace.lua"
printf '%s\nprint(#text:gsub(",", " ; "))\n' "$read_lua" > "$work/replace-long.lua"

# The timed twins: replace's text is copied before the clock starts (zel's
# replace changes it in place).
timed_read_lua='local f = assert(io.open(data, "rb")) local text = f:read("a") f:close() local r'
timed_program zel split 'text: read data' '' 'r: none r: split text ","' 'length? r'
timed_program python3 split 'text = open(data).read(); r = None' '' 'r = None; r = text.split(",")' 'len(r)'
timed_program lua5.4 split "$timed_read_lua" '' "r = nil $split_lua" '#r'
for task in replace replace-long; do
  value=';'
  [ $task = replace-long ] && value=' ; '
  timed_program zel $task 'text: read data' 'copied: copy text' "r: none r: replace/all copied \",\" \"$value\"" 'length? r'
  timed_program python3 $task 'text = open(data).read(); r = None' '' "r = None; r = text.replace(\",\", \"$value\")" 'len(r)'
  timed_program lua5.4 $task "$timed_read_lua" '' "r = nil r = text:gsub(\",\", \"$value\")" '#r'
done

if [ "$wall" = 1 ]; then
  for task in split replace replace-long; do
    target=2
    [ $task = split ] && target=1.5
    side_timed_table "$task, 10 MB, the work timed in-process" $task "$work/10MB.csv" $target 7
    side_timed_table "$task, 1 MB, the work timed in-process" $task "$work/1MB.csv" $target
  done
fi

small_bytes=$(stat -c %s "$work/1MB.csv")
for task in split replace replace-long; do
  side_table "$task, 10 MB (wall) and 1 MB (instructions per byte)" \
    "$task" read "$work/10MB.csv" "$work/1MB.csv" "$small_bytes" byte
  saved_count=$count
  count=0
  side_table "$task, 1 MB (wall)" "$task" read "$work/1MB.csv" "$work/1MB.csv" "$small_bytes" byte
  count=$saved_count
done

if [ "$count" = 1 ]; then
  echo "replace/all, zel: callgrind instructions per match, less reading the text"
  for task in replace replace-long; do
    printf "  %-13s" "$task"
    for size in 10KB 100KB 1MB; do
      matches=$(tr -cd , < "$work/$size.csv" | wc -c)
      printf "  %6s %8s" "$size" "$(side_ir zel "$task" read "$work/$size.csv" "$matches")"
    done
    echo
  done
fi
