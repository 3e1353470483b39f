#!/usr/bin/env bash
# split and replace/all over generated comma-separated text (lines of 8
# fields of 1 to 12 letters and digits): `split text ","` against python3's
# str.split and lua5.4's string.gmatch; `replace/all text "," ";"` (a value
# as long as the pattern) and `replace/all text "," " ; "` (a longer one)
# against python3's str.replace and lua5.4's string.gsub with a plain
# pattern. Each program reads the file, does the work and prints a count
# (pieces, or the length of the text replaced), which must agree; each is
# timed less the program that only reads the file, as whole processes.
#
# Wall: median of REPS (default 5) runs over 1 MB and 10 MB. Instructions:
# callgrind over 1 MB, per byte. Then replace's instructions per match over
# 10 KB, 100 KB and 1 MB, which stay flat when the work is linear. Ratios
# zel/this (above 1: zel is slower).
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
# gmatch skips empty pieces, which these texts never hold.
printf '%s\nlocal n = 0\nfor _ in text:gmatch("[^,]+") do n = n + 1 end\nprint(n)\n' "$read_lua" > "$work/split.lua"
printf '%s\nprint(#text:gsub(",", ";"))\n' "$read_lua" > "$work/replace.lua"
printf '%s\nprint(#text:gsub(",", " ; "))\n' "$read_lua" > "$work/replace-long.lua"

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
