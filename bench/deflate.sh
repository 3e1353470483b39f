#!/usr/bin/env bash
# compress and decompress against gzip and python3's zlib.
#
# Whole processes, side by side: a zel script that reads generated text
# (words and numbers, 100 MB by default), compresses it with 'gzip at
# levels 1 and 6 and writes the member, against `gzip -1` and `gzip -6`
# doing the same; then a zel script that reads a `gzip -6` file,
# decompresses it and writes the text, against `gzip -d`. REPS rounds
# (default 5) run the two in turn and the least wall time of each is kept.
# Targets: gzip -6 and gunzip at most 1.1 times gzip. Each member of zel's
# must be read back by `gzip -d` as the text; its size is given beside
# gzip's (target: within 0.5 %). Then callgrind's instructions of the same
# two whole runs over the first 10 MB, per input (compression) or output
# (decompression) byte.
#
# In memory, on the project's own sources and 8 MB of the text, levels 1, 6
# and 9: the compressed size against `gzip -N` and python3's zlib.compress;
# compress and decompress times (time-it and time.perf_counter, best of
# three) against python3's zlib.compress and zlib.decompress. Ratios are
# zel / other: above 1, zel's output is larger or zel is slower. Then
# callgrind's instruction counts for level 6 and for decompression of the
# sources, each less the run that only reads the file, against python3
# doing the same.
#
#   bash bench/deflate.sh [MB] [--no-wall] [--no-count]
#
# ZEL names the program (default: zel of the release build, built when
# missing).
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
big_codec_start deflate.sh "$@"

echo "whole processes: $n bytes of text compressed, and decompressed, and written (least of ${REPS:-5})"
printf '%-16s %12s %12s %9s %8s\n' "" "zel bytes" "gzip bytes" "zel/gzip" "target"
for level in 1 6; do
  "$ZEL" "$work/pack.zel" "$text" "$work/zel.gz" gzip "$level" || fail "zel at level $level"
  gzip -d -c "$work/zel.gz" | cmp -s - "$text" || fail "gzip -d on zel's level $level"
  gzip "-$level" -c "$text" > "$work/tool.gz"
  size_line "size -$level" "$work/zel.gz" "$work/tool.gz"
done
"$ZEL" "$work/unpack.zel" "$work/tool.gz" "$work/out" gzip && cmp -s "$work/out" "$text" || fail "zel on gzip -6"
if [ $wall = 1 ]; then
  versus_header
  versus_line "gzip -1" "$ZEL $work/pack.zel $text $work/zel.gz gzip 1" "gzip -1 -c $text > $work/out.gz" -
  versus_line "gzip -6" "$ZEL $work/pack.zel $text $work/zel.gz gzip 6" "gzip -6 -c $text > $work/out.gz" 1.1
  versus_line "gzip -d" "$ZEL $work/unpack.zel $work/tool.gz $work/out gzip" "gzip -d -c $work/tool.gz > $work/out" 1.1
fi
if [ $count = 1 ]; then
  head -c 10000000 "$text" > "$work/ten"
  gzip -6 -c "$work/ten" > "$work/ten.gz"
  count_header
  for level in 1 6; do
    count_line "gzip -$level" 10000000 "$ZEL" "$work/pack.zel" "$work/ten" "$work/zel.gz" gzip "$level" -- \
      gzip "-$level" -c "$work/ten"
  done
  count_line "gzip -d" 10000000 "$ZEL" "$work/unpack.zel" "$work/ten.gz" "$work/out" gzip -- gzip -d -c "$work/ten.gz"
fi
echo
head -c 8000000 "$text" > "$work/text8"

# zel: sizes and best-of-three times (seconds) of compress at the level, and
# of decompress of its zlib stream, which must give the input back.
cat > "$work/zel.zel" <<'EOF2'
Zel []
args: system/options/args
data: read/binary to-file args/1
level: to integer! args/2
best: func [code /local t b] [b: none loop 3 [t: to float! time-it code if any [none? b t < b] [b: t]] b]
c: none
tc: best [c: compress/level data 'zlib level]
d: none
td: best [d: decompress c 'zlib]
if d <> data [print "round trip failed" quit/return 1]
write/binary to-file args/3 c
print [length? c tc td]
EOF2
cat > "$work/py.py" <<'EOF2'
import sys, zlib
sys.path.insert(0, "bench")
from timing import best_ms
data = open(sys.argv[1], "rb").read()
level = int(sys.argv[2])
tc, c = best_ms(lambda: zlib.compress(data, level))
zel_stream = open(sys.argv[3], "rb").read()
td, d = best_ms(lambda: zlib.decompress(zel_stream))
assert d == data
print(len(c), tc / 1000, td / 1000)
EOF2

for input in sources text8; do
  file="$work/$input"
  printf 'in memory, %s: %d bytes\n' "$input" "$(wc -c < "$file")"
  printf '%-5s %10s %10s %10s %9s %9s %9s %9s\n' level zel gzip python3 size/gz size/py comp/py dec/py
  for level in 1 6 9; do
    read -r zs ztc ztd < <("$ZEL" "$work/zel.zel" "$file" "$level" "$work/zel.z" | tail -1) ||
      fail "zel at level $level"
    gs=$(gzip "-$level" -c "$file" | wc -c)
    read -r ps ptc ptd < <("$PYTHON" "$work/py.py" "$file" "$level" "$work/zel.z")
    awk -v l="$level" -v zs="$zs" -v gs="$gs" -v ps="$ps" -v ztc="$ztc" -v ptc="$ptc" \
        -v ztd="$ztd" -v ptd="$ptd" 'BEGIN {
      printf "%-5s %10d %10d %10d %9.3f %9.3f %9.2f %9.2f\n", l, zs, gs, ps, zs / gs, zs / ps, ztc / ptc, ztd / ptd }'
  done
  echo
done
echo "(sizes in bytes: zel and python3 zlib streams, gzip files; comp and dec are time ratios)"

if [ $count = 1 ]; then
  # Whole runs over the sources: reading alone, then compress at level 6,
  # then decompress as well; the differences are the codec's.
  cat > "$work/read.zel" <<'EOF2'
Zel []
data: read/binary to-file first system/options/args
EOF2
  cat > "$work/comp.zel" <<'EOF2'
Zel []
data: read/binary to-file first system/options/args
c: compress/level data 'zlib 6
EOF2
  cat > "$work/both.zel" <<'EOF2'
Zel []
data: read/binary to-file first system/options/args
d: decompress compress/level data 'zlib 6 'zlib
EOF2
  printf 'import sys, zlib\ndata = open(sys.argv[1], "rb").read()\n' > "$work/read.py"
  printf 'import sys, zlib\ndata = open(sys.argv[1], "rb").read()\nc = zlib.compress(data, 6)\n' > "$work/comp.py"
  printf 'import sys, zlib\ndata = open(sys.argv[1], "rb").read()\nd = zlib.decompress(zlib.compress(data, 6))\n' > "$work/both.py"
  for step in read comp both; do
    count_instructions "$ZEL" "$work/$step.zel" "$work/sources" > "$work/$step.zel.ir" &
    count_instructions "$PYTHON" -S "$work/$step.py" "$work/sources" > "$work/$step.py.ir" &
    wait
  done
  gz=$(count_instructions gzip -6 -c "$work/sources")
  n=$(wc -c < "$work/sources")
  awk -v n="$n" -v gz="$gz" -v zr="$(cat "$work/read.zel.ir")" -v zc="$(cat "$work/comp.zel.ir")" \
      -v zb="$(cat "$work/both.zel.ir")" -v pr="$(cat "$work/read.py.ir")" -v pc="$(cat "$work/comp.py.ir")" \
      -v pb="$(cat "$work/both.py.ir")" 'BEGIN {
    printf "callgrind instructions per input byte over the sources (%d bytes)\n", n
    printf "%-12s %9s %9s %9s %9s %9s\n", "", "zel", "python3", "gzip -6", "zel/py", "zel/gzip"
    printf "%-12s %9.1f %9.1f %9.1f %9.2f %9.2f\n", "compress 6", (zc - zr) / n, (pc - pr) / n, gz / n, (zc - zr) / (pc - pr), (zc - zr) / gz
    printf "%-12s %9.1f %9.1f %9s %9.2f\n", "decompress", (zb - zc) / n, (pb - pc) / n, "", (zb - zc) / (pb - pc)
  }'
fi
