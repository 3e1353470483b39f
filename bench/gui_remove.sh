#!/usr/bin/env bash
# Removing the faces of a large pane one by one: a window whose panel holds N
# texts, each face removed from the pane in turn (its widget destroyed), run
# headless (bench/gui_remove.zel), against python3 keeping the same tree of
# widgets by hand (bench/gui_remove.py: a registry, parent and child links).
# The cost of a removal must not grow with the widgets still alive: the
# per-face times at N and 4N should be about the same.
#
# Per face removed: microseconds (medians of REPS runs, default 5, the two
# in turn) at N and 4N, and the ratio zel / python3; then callgrind
# instructions per face, from runs that remove and runs that only make the
# window, at N and 4N. SHARED=1 makes the texts share one font and one para
# (each removal then also leaves their lists of users); python3's twin is
# the same.
#
#   bash bench/gui_remove.sh [N]
#   SHARED=1 bash bench/gui_remove.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
ensure_zel
n=${1:-4000}
reps=${REPS:-5}
shared=
[ -n "${SHARED:-}" ] && shared=shared

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf "%-8s %8s %14s %14s %8s\n" faces who "us per face" "python3 us" ratio
for size in "$n" $((n * 4)); do
  : >"$dir/zel"
  : >"$dir/py"
  for _ in $(seq "$reps"); do
    "$ZEL" bench/gui_remove.zel "$size" remove $shared </dev/null >>"$dir/zel" || fail zel
    "$PYTHON" bench/gui_remove.py "$size" $shared >>"$dir/py" || fail python3
  done
  z=$(median <"$dir/zel")
  p=$(median <"$dir/py")
  awk -v n="$size" -v z="$z" -v p="$p" 'BEGIN {
    printf "%-8d %8s %14.3f %14.3f %8.1f\n", n, "zel", z * 1000 / n, p * 1000 / n, z / p
  }'
done

if command -v valgrind >/dev/null; then
  instructions() {  # arguments of the script, as one word
    # shellcheck disable=SC2086
    valgrind --tool=callgrind --callgrind-out-file="$dir/cg" "$ZEL" bench/gui_remove.zel $1 </dev/null \
      >/dev/null 2>"$dir/cg.err" || fail "callgrind $1"
    awk '/^summary:/ { print $2 }' "$dir/cg"
  }
  for size in $((n / 4)) "$n"; do
    base=$(instructions "$size make $shared")
    removed=$(instructions "$size remove $shared")
    awk -v n="$size" -v a="$base" -v b="$removed" 'BEGIN {
      printf "callgrind, %d faces: %.0f instructions per face removed\n", n, (b - a) / n
    }'
  done
fi
