#!/usr/bin/env bash
# Two or more zel programs (builds of zel made some other way: profile-
# guided, other flags) on the same whole-process workloads, taking turns
# in every round so that a change in the machine's load falls on all of
# them alike: the evaluator's programs (bench/eval, at eval_compare.sh's
# sizes), the collector's (bench/gc churn and big_heap) and a text
# workload (CSV and JSON made, read, split, replaced, parsed and written:
# bench/pgo/text.zel), then start-up. Prints each program's median wall
# ms per workload (start-up: ms per run, batches of 20) and its ratio to
# the first program's (below 1: faster), then the same ratios of the
# median and of the least processor time (user and system), which a
# loaded machine moves less, and each program's spread of wall times (the
# middle half of its runs, as a share of its median); every answer must
# agree.
#
#   REPS=7 taskset -c 0,1 bash bench/zel_ab.sh ZEL ZEL... [-- name...]
#
# Names: fib call method method_arg objects while foreach straight churn big_heap text
# startup (the default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
source bench/common.sh

zels=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do zels+=("$1"); shift; done
[ $# -gt 0 ] && shift
[ ${#zels[@]} -ge 2 ] || { echo "usage: bash bench/zel_ab.sh ZEL ZEL... [-- name...]" >&2; exit 2; }
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(fib call method method_arg objects while foreach straight churn big_heap text startup)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The collector's programs are loaded by bench_gc without a header.
for p in churn big_heap; do { echo 'Zel []'; cat "bench/gc/$p.zel"; echo; echo 'print n: do [length? live]'; } > "$work/$p.zel"; done

declare -A file size
workload() { file[$1]=$2 size[$1]=$3; }
workload fib      bench/eval/fib.zel      31
workload call     bench/eval/call.zel     2000000
workload method   bench/eval/method.zel   2000000
workload method_arg bench/eval/method_arg.zel 2000000
workload objects  bench/eval/objects.zel  200000
workload while    bench/eval/while.zel    10000000
workload foreach  bench/eval/foreach.zel  20000000
workload straight bench/eval/straight.zel 100000
workload churn    "$work/churn.zel"       0
workload big_heap "$work/big_heap.zel"    0
workload text     bench/pgo/text.zel      30000
workload startup  bench/eval/empty.zel    0
for name in "${names[@]}"; do [ -n "${file[$name]:-}" ] || { echo "unknown workload: $name" >&2; exit 2; }; done

reps=${REPS:-5}
printf "%-9s" workload
for z in "${zels[@]}"; do  # build/pgo/zel as pgo, /tmp/zel-lto as zel-lto
  l=$(basename "$z"); [ "$l" = zel ] && l=$(basename "$(dirname "$z")")
  printf " %12s" "$l"
done
printf "   wall ratios to the first | cpu: median, least | wall spread\n"
for name in "${names[@]}"; do
  first=""
  for i in "${!zels[@]}"; do  # the answers, and a warm file cache
    a=$("${zels[$i]}" "${file[$name]}" "${size[$name]}") || fail "${zels[$i]} $name"
    [ -z "$first" ] && first=$a
    [ "$a" = "$first" ] || fail "$name: ${zels[0]} answers '$first', ${zels[$i]} '$a'"
  done
  for ((r = 0; r < reps; r++)); do
    for i in "${!zels[@]}"; do
      if [ "$name" = startup ]; then
        stats_of bash -c 'for _ in $(seq 20); do "$0" "$1" >/dev/null; done' "${zels[$i]}" "${file[$name]}" |
          awk '{ printf "%.3f %.3f\n", $1 / 20, $2 / 20 }'
      else
        stats_of "${zels[$i]}" "${file[$name]}" "${size[$name]}"
      fi > "$work/one"
      cut -d' ' -f1 "$work/one" >> "$work/$name.$i.ms"
      cut -d' ' -f2 "$work/one" >> "$work/$name.$i.cpu"
    done
  done
  printf "%-9s" "$name"
  base=$(median < "$work/$name.0.ms")
  cbase=$(median < "$work/$name.0.cpu")
  lbase=$(sort -g "$work/$name.0.cpu" | head -1)
  line="" cline="" lline="" sline=""
  for i in "${!zels[@]}"; do
    m=$(median < "$work/$name.$i.ms")
    c=$(median < "$work/$name.$i.cpu")
    printf " %12.2f" "$m"
    line+=$(awk -v m="$m" -v b="$base" 'BEGIN { printf " %6.3f", m / b }')
    cline+=$(awk -v m="$c" -v b="$cbase" 'BEGIN { printf " %6.3f", m / b }')
    lline+=$(awk -v m="$(sort -g "$work/$name.$i.cpu" | head -1)" -v b="$lbase" 'BEGIN { printf " %6.3f", m / b }')
    sline+=$(sort -g "$work/$name.$i.ms" | awk -v m="$m" '{ v[NR] = $1 }
      END { q = int(NR / 4); printf " %5.1f%%", (v[NR - q] - v[q + 1]) * 100 / m }')
  done
  echo "  $line | $cline | $lline | $sline"
done
