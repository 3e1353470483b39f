#!/usr/bin/env bash
# Redrawing a full screen of faces: a full-screen 200x50 window of 100
# coloured text and button faces whose actor changes one face a key
# (bench/gui_redraw_view.zel), against a python3 curses program drawing the
# same screen and redrawing the changed box a key (bench/gui_redraw_view.py).
# A python3 driver (bench/gui_redraw_view_drive.py) runs each in a pty,
# sends a key at a time and waits, through libvterm, for the screen to show
# the count that key wrote.
#
# Per key: wall and CPU milliseconds and bytes written; ratios zel / curses
# (above 1, zel costs more), medians of REPS (default 3) runs, the two in
# turn. Then callgrind instructions per key, from a 40-key and a 10-key run.
#
#   bash bench/gui_redraw_view.sh [keys]
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
ensure_zel
keys=${1:-500}
reps=${REPS:-3}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

command_of() {  # who
  if [ "$1" = zel ]; then echo "$ZEL bench/gui_redraw_view.zel"; else echo "$PYTHON bench/gui_redraw_view.py"; fi
}

: >"$dir/zel"
: >"$dir/curses"
for _ in $(seq "$reps"); do
  for who in zel curses; do
    # shellcheck disable=SC2046
    "$PYTHON" bench/gui_redraw_view_drive.py "$keys" -- $(command_of "$who") >>"$dir/$who" || fail "$who"
  done
done

column_median() { awk -v c="$2" '{ print $c }' "$1" | median; }

echo "one face of 100 changed a key, full-screen 200x50 pty, $keys keys, median of $reps (per key)"
printf "%-7s %10s %10s %12s\n" who "wall ms" "cpu ms" "bytes"
zw=$(column_median "$dir/zel" 1); zc=$(column_median "$dir/zel" 2); zb=$(column_median "$dir/zel" 3)
cw=$(column_median "$dir/curses" 1); cc=$(column_median "$dir/curses" 2); cb=$(column_median "$dir/curses" 3)
awk -v n="$keys" -v zw="$zw" -v zc="$zc" -v zb="$zb" -v cw="$cw" -v cc="$cc" -v cb="$cb" 'BEGIN {
  printf "%-7s %10.3f %10.4f %12.0f\n", "zel", zw / n, zc / n, zb / n
  printf "%-7s %10.3f %10.4f %12.0f\n", "curses", cw / n, cc / n, cb / n
  printf "%-7s %10.2f %10.2f %12.2f\n", "ratio", zw / cw, (cc > 0 ? zc / cc : 0), zb / cb
}'

if command -v valgrind >/dev/null; then
  instructions() {  # who keys
    local cmd
    cmd=$(command_of "$1")
    # shellcheck disable=SC2086
    "$PYTHON" bench/gui_redraw_view_drive.py "$2" -- \
      valgrind --tool=callgrind --callgrind-out-file="$dir/cg" $cmd >/dev/null 2>&1 || fail "callgrind $*"
    callgrind_annotate "$dir/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
  }
  z=$(( ($(instructions zel 40) - $(instructions zel 10)) / 30 ))
  c=$(( ($(instructions curses 40) - $(instructions curses 10)) / 30 ))
  awk -v z="$z" -v c="$c" 'BEGIN { printf "callgrind Ir per key (40 keys less 10): zel %d  curses %d  ratio %.2f\n", z, c, z / c }'
fi
