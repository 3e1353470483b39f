#!/usr/bin/env bash
# Floats to text and back, the same work in each language's own code: the
# texts of random doubles over the whole finite range (python3's repr of
# each, one a line) read into a list, then each text made a float (zel
# `to float!`, python3 float(), lua5.4 tonumber), then each float made its
# shortest text that reads back as itself (zel `mold`, python3 repr; lua5.4
# has no such function and sits that one out). Each step is timed less the
# program that stops before it, as whole processes.
#
# Wall: median of REPS (default 5) runs over 1,000,000 doubles.
# Instructions: callgrind over 100,000, per value. Ratios zel/this (above 1:
# zel is slower).
#
#   bash bench/float_text.sh [--no-wall] [--no-count]
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C PYTHONHASHSEED=0

source bench/common.sh
source bench/side_by_side.sh

read_bench_flags float_text.sh "$@"
ensure_lua
ensure_zel

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Random bit patterns from a fixed seed, infinities and NaNs left out.
"$PYTHON" - "$work/big.txt" 1000000 "$work/small.txt" 100000 <<'PY'
import struct, sys
state = 0x243F6A8885A308D3
mask = (1 << 64) - 1
def doubles(n):
    global state
    out = []
    while len(out) < n:
        state = (state + 0x9E3779B97F4A7C15) & mask
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
        z ^= z >> 31
        if (z & 0x7FF0000000000000) == 0x7FF0000000000000:
            continue
        out.append(repr(struct.unpack("<d", struct.pack("<Q", z))[0]))
    return out
for path, n in ((sys.argv[1], int(sys.argv[2])), (sys.argv[3], int(sys.argv[4]))):
    open(path, "w").write("\n".join(doubles(n)) + "\n")
PY

# Each program does what the one before it does, then one step more.
lines_zel='lines: read/lines to file! pick system/options/args 1'
read_zel="$lines_zel
values: make block! length? lines
foreach text lines [append values to float! text]"
printf 'Zel []\n%s\nprint length? lines\n' "$lines_zel" > "$work/lines.zel"
printf 'Zel []\n%s\nprint length? values\n' "$read_zel" > "$work/read.zel"
printf 'Zel []\n%s\ntexts: make block! length? values\nforeach value values [append texts mold value]\nprint length? texts\n' \
  "$read_zel" > "$work/mold.zel"
cat > "$work/lines.py" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
print(len(lines))
PY
cat > "$work/read.py" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
values = [float(text) for text in lines]
print(len(values))
PY
cat > "$work/mold.py" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
values = [float(text) for text in lines]
texts = [repr(value) for value in values]
print(len(texts))
PY
cat > "$work/lines.lua" <<'LUA'
local lines = {}
for line in io.lines(arg[1]) do lines[#lines + 1] = line end
print(#lines)
LUA
cat > "$work/read.lua" <<'LUA'
local lines = {}
for line in io.lines(arg[1]) do lines[#lines + 1] = line end
local values, tonum = {}, tonumber
for i = 1, #lines do values[i] = tonum(lines[i]) end
print(#values)
LUA

side_table "text to float, 1,000,000 doubles (wall) and 100,000 (instructions per value)" \
  read lines "$work/big.txt" "$work/small.txt" 100000 value
side_table "float to its shortest text (lua5.4 has no such function)" \
  mold read "$work/big.txt" "$work/small.txt" 100000 value
