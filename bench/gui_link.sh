#!/usr/bin/env bash
# Showing many faces that share one font: a shown window's panel gets N texts
# in one append, run headless (bench/gui_link.zel), each face becoming a user
# of its font and para, against python3 keeping the same lists of users by
# hand (bench/gui_link.py). Linking a face must not cost more the more faces
# share its font: the per-face times at N and 4N, shared or not, should be
# about the same.
#
# Per face shown: microseconds (medians of REPS runs, default 5, the two in
# turn) at N and 4N, with one shared font and para and with a font and para
# of each face's own, and the ratio zel / python3; then callgrind
# instructions per face shown (runs that append less runs that only make
# the faces), shared, at N/4 and N.
#
#   bash bench/gui_link.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
ensure_zel
n=${1:-4000}
reps=${REPS:-5}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf "%-8s %-7s %14s %14s %8s\n" faces fonts "us per face" "python3 us" ratio
for size in "$n" $((n * 4)); do
  for mode in shared own; do
    : >"$dir/zel"
    : >"$dir/py"
    for _ in $(seq "$reps"); do
      "$ZEL" bench/gui_link.zel "$size" "$mode" </dev/null >>"$dir/zel" || fail zel
      "$PYTHON" bench/gui_link.py "$size" "$mode" >>"$dir/py" || fail python3
    done
    z=$(median <"$dir/zel")
    p=$(median <"$dir/py")
    awk -v n="$size" -v m="$mode" -v z="$z" -v p="$p" 'BEGIN {
      printf "%-8d %-7s %14.3f %14.3f %8.1f\n", n, m, z * 1000 / n, p * 1000 / n, z / p
    }'
  done
done

if command -v valgrind >/dev/null; then
  for size in $((n / 4)) "$n"; do
    base=$(count_instructions "$ZEL" bench/gui_link.zel "$size" shared make </dev/null)
    shown=$(count_instructions "$ZEL" bench/gui_link.zel "$size" shared show </dev/null)
    awk -v n="$size" -v a="$base" -v b="$shown" 'BEGIN {
      printf "callgrind, %d faces sharing a font: %.0f instructions per face shown\n", n, (b - a) / n
    }'
  done
fi
