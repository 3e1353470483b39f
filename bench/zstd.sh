#!/usr/bin/env bash
# zstd decompression and the LZ packed format against the Debian tools.
#
# Whole processes, side by side: a zel script that reads a file made by
# `zstd -3`, decompresses it and writes the output, against `zstd -d`
# reading and writing the same files, on generated text (words and numbers,
# 100 MB by default); REPS rounds (default 5) run the two in turn and the
# least wall time of each is kept. Target: zel at most 1.5 times zstd. The
# same for a frame made from standard input (no content size in its header:
# the output grows as it is decoded). Then callgrind's instructions of the
# same two whole runs over the first 10 MB, per output byte.
#
# In memory: zel's decompress of `zstd -3` and `zstd -19` files of the
# project's own sources and of 8 MB of the text (time-it, best of three)
# against `zstd -b -d` (zstd's own in-memory benchmark). LZ: bench_lz packs
# and unpacks the same inputs (in-process, best of three), as ratios to
# `gzip -6` and `gzip -d` (whole processes, best of three: an upper bound
# of gzip's work). Ratios above 1: zel is slower or its output larger.
#
#   bash bench/zstd.sh [MB] [--no-wall] [--no-count]
#
# ZEL names the program (default: zel of the release build, built when
# missing), LZ the bench_lz program (default: built in build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
if [ -z "${LZ:-}" ]; then
  build_bench lz
  LZ="$build/bench/bench_lz"
fi
big_codec_start zstd.sh "$@"

echo "whole processes: decompressing $n bytes of text and writing them (least of ${REPS:-5})"
zstd -q -f -3 "$text" -o "$work/text.zst"
zstd -q -c -3 < "$text" > "$work/stdin.zst"
"$ZEL" "$work/unpack.zel" "$work/text.zst" "$work/out" zstd && cmp -s "$work/out" "$text" || fail "zel on zstd -3"
"$ZEL" "$work/unpack.zel" "$work/stdin.zst" "$work/out" zstd && cmp -s "$work/out" "$text" || fail "zel on stdin"
if [ $wall = 1 ]; then
  versus_header
  versus_line "zstd -d" "$ZEL $work/unpack.zel $work/text.zst $work/out zstd" \
    "zstd -q -d -f $work/text.zst -o $work/out" 1.5
  versus_line "zstd -d (stdin)" "$ZEL $work/unpack.zel $work/stdin.zst $work/out zstd" \
    "zstd -q -d -f $work/stdin.zst -o $work/out" 1.5
fi
if [ $count = 1 ]; then
  head -c 10000000 "$text" > "$work/ten"
  zstd -q -f -3 "$work/ten" -o "$work/ten.zst"
  count_header
  count_line "zstd -d" 10000000 "$ZEL" "$work/unpack.zel" "$work/ten.zst" "$work/out" zstd -- \
    zstd -q -d -f "$work/ten.zst" -o "$work/out"
fi
echo

# In memory: the least of three decodings, after which the output must
# equal the original file.
cat > "$work/zel.zel" <<'EOF2'
Zel []
args: system/options/args
packed: read/binary to-file args/1
original: read/binary to-file args/2
d: none
t: none
loop 3 [s: to float! time-it [d: decompress packed 'zstd] if any [none? t s < t] [t: s]]
if d <> original [print "zstd output differs" quit/return 1]
print t
EOF2
head -c 8000000 "$text" > "$work/text8"
for input in sources text8; do
  file="$work/$input"
  printf 'in memory, %s: %d bytes\n' "$input" "$(wc -c < "$file")"
  printf '%-10s %10s %10s %9s\n' "zstd file" "zel s" "zstd -b s" "zel/zstd"
  for level in 3 19; do
    zstd -q -f "-$level" "$file" -o "$work/$input.$level.zst"
    zt=$("$ZEL" "$work/zel.zel" "$work/$input.$level.zst" "$file" | tail -1) || fail "zel on zstd -$level"
    # zstd -b -d prints the decoding speed in MB/s last but one.
    speed=$(zstd -b -d "$work/$input.$level.zst" 2>&1 | tr '\r' '\n' | awk '/MB\/s/ { s = $(NF - 1) } END { print s }')
    awk -v l="-$level" -v zt="$zt" -v n="$(wc -c < "$file")" -v sp="$speed" 'BEGIN {
      st = n / (sp * 1000000); printf "%-10s %10.4f %10.4f %9.2f\n", l, zt, st, zt / st }'
  done
  read -r ls lpack lunpack < <("$LZ" "$file") || fail "bench_lz"
  gs=$(gzip -6 -c "$file" | wc -c)
  gzip -6 -c "$file" > "$work/$input.gz"
  gc=$(best_seconds gzip -6 -c "$file")
  gd=$(best_seconds gzip -d -c "$work/$input.gz")
  printf '%-10s %10s %10s %9s\n' "LZ" "zel" "gzip -6" "zel/gzip"
  awk -v ls="$ls" -v gs="$gs" -v lp="$lpack" -v lu="$lunpack" -v gc="$gc" -v gd="$gd" 'BEGIN {
    printf "%-10s %10d %10d %9.3f\n", "size", ls, gs, ls / gs
    printf "%-10s %10.4f %10.4f %9.2f\n", "pack s", lp / 1000, gc, lp / 1000 / gc
    printf "%-10s %10.4f %10.4f %9.2f\n", "unpack s", lu / 1000, gd, lu / 1000 / gd }'
  echo
done

if [ $count = 1 ]; then
  # LZ's pack and unpack of the sources (less bench_lz's run that only
  # reads them) against gzip -6 and gzip -d, per input byte.
  src="$work/sources"
  gzip -6 -c "$src" > "$work/src.gz"
  count_instructions "$LZ" "$src" read > "$work/lzread.ir" &
  count_instructions "$LZ" "$src" once > "$work/lzonce.ir" &
  wait
  count_instructions gzip -6 -c "$src" > "$work/gz.ir" &
  count_instructions gzip -d -c "$work/src.gz" > "$work/gunzip.ir" &
  wait
  awk -v n="$(wc -c < "$src")" -v lr="$(cat "$work/lzread.ir")" -v lo="$(cat "$work/lzonce.ir")" \
      -v g="$(cat "$work/gz.ir")" -v gd="$(cat "$work/gunzip.ir")" 'BEGIN {
    printf "callgrind instructions per byte of the sources (%d bytes)\n", n
    printf "%-22s %9.1f %9s %9.1f %9.2f\n", "LZ pack + unpack", (lo - lr) / n, "gzip -6+d", (g + gd) / n, (lo - lr) / (g + gd) }'
fi
