#!/usr/bin/env bash
# zstd compression against the Debian zstd program.
#
# Whole processes, side by side: a zel script that reads generated text
# (words and numbers, 100 MB by default), compresses it at levels 1 and 3
# and writes the frame, against `zstd -1` and `zstd -3` reading and writing
# the same files; REPS rounds (default 5) run the two in turn and the least
# wall time of each is kept. Target at level 3: zel at most 1.5 times zstd.
# Each frame of zel's must be read back by `zstd -d` as the text; its size
# is given beside zstd's (target: within 0.5 %). Then callgrind's
# instructions of the same two whole runs over the first 10 MB, per input
# byte.
#
# In memory, on the project's own sources and 8 MB of the text, levels 1, 3
# and 19: zel's compress (time-it, best of three; its frame must decode to
# the input) against `zstd -b` (zstd's own in-memory benchmark), with the
# sizes. Ratios are zel / zstd: above 1, zel's output is larger or zel is
# slower.
#
#   bash bench/zstd_encode.sh [MB] [--no-wall] [--no-count]
#
# ZEL names the program (default: zel of the release build, built when
# missing).
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
big_codec_start zstd_encode.sh "$@"

echo "whole processes: compressing $n bytes of text and writing the frame (least of ${REPS:-5})"
printf '%-16s %12s %12s %9s %8s\n' "" "zel bytes" "zstd bytes" "zel/zstd" "target"
for level in 1 3; do
  "$ZEL" "$work/pack.zel" "$text" "$work/zel.zst" zstd "$level" || fail "zel at level $level"
  zstd -q -d -c "$work/zel.zst" | cmp -s - "$text" || fail "zstd -d on zel's level $level"
  zstd -q -f "-$level" "$text" -o "$work/tool.zst"
  size_line "size -$level" "$work/zel.zst" "$work/tool.zst"
done
if [ $wall = 1 ]; then
  versus_header
  versus_line "zstd -1" "$ZEL $work/pack.zel $text $work/zel.zst zstd 1" "zstd -q -1 -f $text -o $work/tool.zst" -
  versus_line "zstd -3" "$ZEL $work/pack.zel $text $work/zel.zst zstd 3" "zstd -q -3 -f $text -o $work/tool.zst" 1.5
fi
if [ $count = 1 ]; then
  head -c 10000000 "$text" > "$work/ten"
  count_header
  for level in 1 3; do
    count_line "zstd -$level" 10000000 "$ZEL" "$work/pack.zel" "$work/ten" "$work/zel.zst" zstd "$level" -- \
      zstd -q "-$level" -f "$work/ten" -o "$work/tool.zst"
  done
fi
echo

cat > "$work/zel.zel" <<'EOF2'
Zel []
args: system/options/args
data: read/binary to-file args/1
level: to integer! args/2
c: none
t: none
loop 3 [s: to float! time-it [c: compress/level data 'zstd level] if any [none? t s < t] [t: s]]
if data <> decompress c 'zstd [print "round trip failed" quit/return 1]
print [length? c t]
EOF2
head -c 8000000 "$text" > "$work/text8"
for input in sources text8; do
  file="$work/$input"
  printf 'in memory, %s: %d bytes\n' "$input" "$(wc -c < "$file")"
  printf '%-5s %10s %10s %9s %9s %9s %9s\n' level zel zstd size/zstd "zel s" "zstd -b s" time/zstd
  for level in 1 3 19; do
    read -r zs zt < <("$ZEL" "$work/zel.zel" "$file" "$level" | tail -1) || fail "zel at level $level"
    ss=$(zstd -q -c "-$level" "$file" | wc -c)
    # zstd -b prints the compression speed in MB/s as its fourth field.
    speed=$(zstd -q -b"$level" -i2 "$file" 2>&1 | tr '\r' '\n' | awk '/MB\/s/ { s = $4 } END { print s }')
    awk -v l="$level" -v zs="$zs" -v ss="$ss" -v zt="$zt" -v n="$(wc -c < "$file")" -v sp="$speed" 'BEGIN {
      st = n / (sp * 1000000)
      printf "%-5s %10d %10d %9.3f %9.4f %9.4f %9.2f\n", l, zs, ss, zs / ss, zt, st, zt / st }'
  done
  echo
done
