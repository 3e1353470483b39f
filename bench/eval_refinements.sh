#!/usr/bin/env bash
# What a refinement adds to a call of a native: append, find and copy, each
# called plainly and with one refinement (append/only, find/tail, copy/deep
# of a string and of a block), and a function and a method called plainly
# and through a path with a refinement. The target: a native's call with one
# refinement costs at most 40 instructions more than without (the
# refinement's own work inside the native, as copy/deep of a block does,
# apart).
#
# Instructions only (callgrind): each call runs ten times in a loop body of
# N passes, and the count of the same loop over a trivial body is taken off;
# per call, and the difference each refinement makes. No other language has
# refinements to compare with: bench/eval_compare.sh times the calls against
# python3 and lua5.4.
#
#   bash bench/eval_refinements.sh
#
# ZEL names the program (default: zel of the release build, built when
# missing): run it once with an older build for a before-and-after.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
export LC_ALL=C

source bench/common.sh
ensure_zel
command -v valgrind >/dev/null || { echo "valgrind is needed for the instruction counts" >&2; exit 1; }

N=${N:-10000}
SETUP='b: [] s: "abcabc" bl: [1 2 3 4] f3: func [a b c /neg] [either neg [a - b - c] [a + b + c]] o: make object! [m: func [x /twice] [either twice [x * 2] [x]]] t: true'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {  # body: instructions of the whole run
  local body="" k
  for k in 1 2 3 4 5 6 7 8 9 10; do body="$body $1"; done
  printf 'Zel []\n%s\nloop %d [%s]\n' "$SETUP" "$N" "$body" > "$work/run.zel"
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$ZEL" "$work/run.zel" 2>&1 >/dev/null |
    awk '/Collected/ { gsub(",", "", $4); print $4 }'
}

base=$(count ':t')
per_call() { awk -v a="$(count "$1")" -v b="$base" -v n="$N" 'BEGIN { printf "%.1f", (a - b) / (n * 10) }'; }

printf "%-18s %-26s %10s %10s %10s\n" "plain" "refined" "Ir plain" "Ir refined" "added"
while IFS='|' read -r plain refined; do
  p=$(per_call "$plain")
  r=$(per_call "$refined")
  printf "%-18s %-26s %10s %10s %10s\n" "$plain" "$refined" "$p" "$r" "$(awk -v a="$r" -v b="$p" 'BEGIN { printf "%+.1f", a - b }')"
done <<'EOF'
append b 1|append/only b 1
find s #"b"|find/tail s #"b"
find bl 3|find/tail bl 3
copy s|copy/deep s
copy bl|copy/deep bl
f3 7 2 3|f3/neg 7 2 3
o/m 1|o/m/twice 1
EOF
echo "(per call, less a get-word statement's cost; target: a native's refinement adds at most 40)"
