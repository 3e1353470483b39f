#!/usr/bin/env bash
# The first stack overflow of a process: endless recursion of each kind
# (plain calls, through reduce, through a sort/compare comparator, through
# load-csv, under trace), each in a fresh zel caught by try. Prints the
# median wall milliseconds of RUNS runs (default 5) and the largest
# resident memory seen, and the address space zel starts in. The goals:
# each well under a second, a few tens of MB at most, and a start in a
# 1 GB address space. The load-csv loop is plain recursion that does real
# work at each level (a function call of its own): it ends at the depth
# plain recursion is allowed, so its time is that work times half a
# million levels, beyond these goals.
#
#   bash bench/stack_overflow.sh
#
# ZEL names the program (default: zel of the release build, built when
# missing).
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/common.sh
ensure_zel
RUNS=${RUNS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

kinds=(plain reduce sort load-csv trace)
declare -A code=(
  [plain]='f: func [] [f]  e: try [f]'
  [reduce]='f: func [] [reduce [f]]  e: try [f]'
  [sort]='f: func [] [sort/compare [2 1] func [a b] [f a < b]]  e: try [f]'
  [load-csv]='f: func [] [load-csv "a,b" f]  e: try [f]'
  [trace]='f: func [] [f]  e: try [trace [f]]'
)

printf "%-10s %10s %10s\n" "" "median ms" "max RSS MB"
for k in "${kinds[@]}"; do
  printf 'Zel []\n%s\nif e/id <> (quote stack-overflow) [quit/return 1]\n' "${code[$k]}" > "$work/$k.zel"
  times=() rss=0
  for _ in $(seq "$RUNS"); do
    start=$EPOCHREALTIME
    kb=$( { /usr/bin/time -f "%M" "$ZEL" "$work/$k.zel" >/dev/null; } 2>&1 ) || fail "$k"
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }')")
    kb=${kb##*$'\n'}
    ((kb > rss)) && rss=$kb
  done
  printf "%-10s %10s %10d\n" "$k" "$(printf '%s\n' "${times[@]}" | median)" $((rss / 1024))
done

# The smallest address space zel starts in, to the next 64 MB.
echo 'Zel [] print "up"' > "$work/up.zel"
for mb in $(seq 64 64 1024); do
  if (ulimit -v $((mb * 1024)); "$ZEL" "$work/up.zel" 2>/dev/null | grep -q up); then
    echo "starts in ${mb} MB of address space"
    exit 0
  fi
done
fail "zel does not start in 1 GB of address space"
