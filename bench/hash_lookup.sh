#!/usr/bin/env bash
# Lookups by key, the same work in each language's own code: the strings
# "w0" .. "wN-1" in a hash! (zel), a dict (python3) or a table (lua5.4),
# each then looked up once (zel `find` through the hash!'s table, python3
# `in`, lua5.4 indexing) and the ones found counted. The lookups are timed
# less the program that only builds the keys and the table, as whole
# processes.
#
# Wall: median of REPS (default 5) runs with 200,000 keys. Instructions:
# callgrind with 20,000 keys, per lookup. Ratios zel/this (above 1: zel is
# slower).
#
#   bash bench/hash_lookup.sh [--no-wall] [--no-count]
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C PYTHONHASHSEED=0

source bench/common.sh
source bench/side_by_side.sh

read_bench_flags hash_lookup.sh "$@"
ensure_lua
ensure_zel

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each program takes the number of keys as its argument.
keys_zel='n: to integer! pick system/options/args 1
keys: make block! n
repeat i n [append keys rejoin ["w" i - 1]]
table: make hash! keys'
printf 'Zel []\n%s\nprint n\n' "$keys_zel" > "$work/build.zel"
printf 'Zel []\n%s\nfound: 0\nforeach key keys [if find table key [found: found + 1]]\nprint found\n' \
  "$keys_zel" > "$work/lookup.zel"
keys_py='import sys
n = int(sys.argv[1])
keys = ["w%d" % i for i in range(n)]
table = {key: i for i, key in enumerate(keys)}'
printf '%s\nprint(n)\n' "$keys_py" > "$work/build.py"
printf '%s\nfound = 0\nfor key in keys:\n    if key in table:\n        found += 1\nprint(found)\n' \
  "$keys_py" > "$work/lookup.py"
keys_lua='local n = tonumber(arg[1])
local keys, table_ = {}, {}
for i = 0, n - 1 do keys[i + 1] = "w" .. i; table_[keys[i + 1]] = i end'
printf '%s\nprint(n)\n' "$keys_lua" > "$work/build.lua"
printf '%s\nlocal found = 0\nfor i = 1, n do if table_[keys[i]] then found = found + 1 end end\nprint(found)\n' \
  "$keys_lua" > "$work/lookup.lua"

side_table "lookups of string keys: 200,000 (wall), 20,000 (instructions per lookup)" \
  lookup build 200000 20000 20000 lookup
