#!/usr/bin/env bash
# Scrolling a long list: a text list of 10,000 rows in a full-screen 80x24
# window (bench/gui_list.zel) against python3's curses showing the same
# list in a pad with the same highlight (bench/gui_list.py). A python3
# driver (bench/gui_list_drive.py) runs each in a pty, sends Down one key at
# a time and waits, through libvterm, for the frame that shows the next row
# selected: 2,000 steps from the top and 2,000 from row 8,000 of 10,000
# rows, and 900 from the top of 1,000 rows.
#
# Per step: wall and CPU milliseconds and bytes written; ratios zel /
# curses (above 1, zel costs more), medians of REPS (default 3) runs, the
# two programs in turn. A step at 10,000 rows should cost no more than a
# tenth over a step at 1,000. Then callgrind instructions per step, from
# the difference of a 200-step and a 50-step run.
#
#   bash bench/gui_list.sh [steps]
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
ensure_zel
steps=${1:-2000}
short=$(( steps < 900 ? steps : 900 ))
reps=${REPS:-3}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

command_of() {  # who rows first
  if [ "$1" = zel ]; then echo "$ZEL bench/gui_list.zel $2 $3"; else echo "$PYTHON bench/gui_list.py $2 $3"; fi
}

# One run: "<wall ms> <cpu ms> <bytes>" of its steps.
run() {  # who rows first steps
  # shellcheck disable=SC2046
  "$PYTHON" bench/gui_list_drive.py "$2" "$3" "$4" -- $(command_of "$1" "$2" "$3") || fail "$*"
}

rounds=("10000 1 $steps" "10000 8000 $steps" "1000 1 $short")
for round in "${rounds[@]}"; do
  key=${round// /_}
  : >"$dir/zel.$key"
  : >"$dir/curses.$key"
  for _ in $(seq "$reps"); do
    # shellcheck disable=SC2086
    run zel $round >>"$dir/zel.$key"
    # shellcheck disable=SC2086
    run curses $round >>"$dir/curses.$key"
  done
done

column_median() { awk -v c="$2" '{ print $c }' "$1" | median; }

echo "Down through a text list in an 80x24 pty, median of $reps (per step)"
printf "%-18s %-7s %10s %10s %12s\n" "rows from steps" who "wall ms" "cpu ms" "bytes"
for round in "${rounds[@]}"; do
  key=${round// /_}
  n=${round##* }
  zw=$(column_median "$dir/zel.$key" 1); zc=$(column_median "$dir/zel.$key" 2); zb=$(column_median "$dir/zel.$key" 3)
  cw=$(column_median "$dir/curses.$key" 1); cc=$(column_median "$dir/curses.$key" 2); cb=$(column_median "$dir/curses.$key" 3)
  awk -v r="$round" -v n="$n" -v zw="$zw" -v zc="$zc" -v zb="$zb" -v cw="$cw" -v cc="$cc" -v cb="$cb" 'BEGIN {
    printf "%-18s %-7s %10.3f %10.4f %12.0f\n", r, "zel", zw / n, zc / n, zb / n
    printf "%-18s %-7s %10.3f %10.4f %12.0f\n", r, "curses", cw / n, cc / n, cb / n
    printf "%-18s %-7s %10.2f %10.2f %12.2f\n", r, "ratio", zw / cw, (cc > 0 ? zc / cc : 0), zb / cb
  }'
done
long=$(column_median "$dir/zel.10000_1_$steps" 2); small=$(column_median "$dir/zel.1000_1_$short" 2)
awk -v l="$long" -v s="$small" -v ln="$steps" -v sn="$short" 'BEGIN {
  a = l / ln; b = s / sn
  printf "zel cpu per step at 10,000 rows / at 1,000 rows: %.2f (%s)\n", a / b, (a <= 1.1 * b) ? "within a tenth" : "MORE than a tenth over"
}'

if command -v valgrind >/dev/null; then
  instructions() {  # who rows first steps
    local cmd
    cmd=$(command_of "$1" "$2" "$3")
    # shellcheck disable=SC2086
    "$PYTHON" bench/gui_list_drive.py "$2" "$3" "$4" -- \
      valgrind --tool=callgrind --callgrind-out-file="$dir/cg" $cmd >/dev/null 2>&1 || fail "callgrind $*"
    callgrind_annotate "$dir/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
  }
  echo "callgrind Ir per step (200 steps less 50)"
  for round in "10000 1" "1000 1"; do
    # shellcheck disable=SC2086
    z=$(( ($(instructions zel $round 200) - $(instructions zel $round 50)) / 150 ))
    # shellcheck disable=SC2086
    c=$(( ($(instructions curses $round 200) - $(instructions curses $round 50)) / 150 ))
    awk -v r="$round" -v z="$z" -v c="$c" 'BEGIN { printf "%-8s zel %12d  curses %12d  ratio %.2f\n", r, z, c, z / c }'
  done
fi
