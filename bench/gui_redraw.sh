#!/usr/bin/env bash
# The GUI's redraw: frames of a 200x50 grid (every cell a letter whose
# 256-colour foreground and background change along the row, some bold or
# underlined) drawn full-screen into a pseudo-terminal whose other end is
# drained, against python3's curses drawing the same frames in a terminal
# of the same size (bench/gui_redraw.py).
#
# Two rounds: "full", every cell changing each frame (curses: redrawwin and
# refresh a frame); "cell", one cell changing a frame (our whole frame
# against curses' update of that cell).
#
# Per frame: CPU milliseconds of the redraw and bytes written (less what a
# run of no frames writes). Ours is the
# render (the grid drawn by a draw hook as the widgets will, then flushed
# in one write); curses' is redrawwin and refresh, after python has set the
# cells with addstr (that interpreted part is shown apart and not in the
# ratio). Ratios zel / curses: above 1, zel costs more. Runs alternate,
# medians of REPS (default 3). Then callgrind instructions per frame of the
# same steps, from the difference of a 40-frame and a 10-frame run.
#
#   bash bench/gui_redraw.sh [frames]
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
build_bench gui_redraw
frames=${1:-1000}
reps=${REPS:-3}
tool="$build/bench/bench_gui_redraw"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

command_of() {  # who round frames
  if [ "$1" = zel ]; then
    echo "$tool render $3 $2 $dir/result"
  else
    echo "$PYTHON bench/gui_redraw.py $3 $2 $dir/result"
  fi
}

# One run: "<redraw cpu ms> <fill cpu ms> <bytes>".
run() {  # who round frames
  # shellcheck disable=SC2046
  "$tool" pty 200 50 "$dir/bytes" -- $(command_of "$@") || fail "$1 $2"
  echo "$(cat "$dir/result") $(cat "$dir/bytes")"
}

# What a run writes before and after its frames (modes, curses' first
# screen in the cell round), taken off the bytes of each run.
for who in zel curses; do
  for round in full cell; do
    run "$who" "$round" 0 | awk '{ print $3 }' >"$dir/$who.$round.setup"
  done
done

for round in full cell; do
  : >"$dir/zel.$round"
  : >"$dir/curses.$round"
  for _ in $(seq "$reps"); do
    run zel "$round" "$frames" >>"$dir/zel.$round"
    run curses "$round" "$frames" >>"$dir/curses.$round"
  done
done

column_median() { awk -v c="$2" '{ print $c }' "$1" | median; }

echo "redraw of a 200x50 grid, $frames frames, median of $reps (zel: draw hook + flush; curses: redrawwin/refresh)"
printf "%-6s %-7s %14s %14s %16s\n" round who "cpu ms/frame" "bytes/frame" "python fill ms"
for round in full cell; do
  z_cpu=$(column_median "$dir/zel.$round" 1)
  z_bytes=$(awk -v m="$(column_median "$dir/zel.$round" 3)" -v s="$(cat "$dir/zel.$round.setup")" 'BEGIN { print m - s }')
  c_cpu=$(column_median "$dir/curses.$round" 1)
  c_fill=$(column_median "$dir/curses.$round" 2)
  c_bytes=$(awk -v m="$(column_median "$dir/curses.$round" 3)" -v s="$(cat "$dir/curses.$round.setup")" 'BEGIN { print m - s }')
  awk -v r="$round" -v f="$frames" -v zc="$z_cpu" -v zb="$z_bytes" -v cc="$c_cpu" -v cf="$c_fill" -v cb="$c_bytes" 'BEGIN {
    printf "%-6s %-7s %14.4f %14.0f %16s\n", r, "zel", zc / f, zb / f, "-"
    printf "%-6s %-7s %14.4f %14.0f %16.4f\n", r, "curses", cc / f, cb / f, cf / f
    printf "%-6s %-7s %14.2f %14.2f\n", r, "ratio", zc / cc, zb / cb
  }'
done

if command -v valgrind >/dev/null; then
  # Instructions inside the redraw steps only (toggled on around them).
  instructions() {  # who round frames
    local toggles
    if [ "$1" = zel ]; then
      toggles=(--toggle-collect='zel::screen::render()')
    else
      toggles=(--toggle-collect=wrefresh --toggle-collect=wredrawln --toggle-collect=redrawwin)
    fi
    # shellcheck disable=SC2046
    "$tool" pty 200 50 "$dir/bytes" -- valgrind --tool=callgrind --callgrind-out-file="$dir/cg" \
      "${toggles[@]}" $(command_of "$@") >/dev/null 2>&1 || fail "callgrind $1 $2"
    callgrind_annotate "$dir/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
  }
  echo "callgrind Ir per frame (40 frames less 10)"
  for round in full cell; do
    z=$(( ($(instructions zel "$round" 40) - $(instructions zel "$round" 10)) / 30 ))
    c=$(( ($(instructions curses "$round" 40) - $(instructions curses "$round" 10)) / 30 ))
    awk -v r="$round" -v z="$z" -v c="$c" 'BEGIN { printf "%-6s zel %12d  curses %12d  ratio %.2f\n", r, z, c, z / c }'
  done
fi
