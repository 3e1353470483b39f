#!/usr/bin/env bash
# Allocation-heavy programs against python3 -S and lua5.4 doing the same
# work, each a whole process, with the kernel's figures beside the times:
#
#   objects    300,000 objects of three fields (bench/eval/objects.*)
#   churn      1,000,000 short-lived blocks and strings, 1,000 kept live
#              in a ring (bench/gc/churn.*)
#   copy 1e4   a block of 10^4 integers copied 2,000 times, then 10^5
#   copy 1e5   cells 200 times and 10^6 cells 20 times (python3:
#   copy 1e6   list.copy; lua5.4: table.move into a new table), less the
#              same program with no copy (the block's making)
#   recursion  f: func [k] [either k = 0 [0] [1 + f k - 1]] 100,000 levels
#              deep, twice in one process: each descent timed by the
#              program itself, and the bytes a level keeps (peak resident
#              memory less that of a one-level run, over 100,000); the
#              first descent's time over the second's in each run, as its
#              median, 90th percentile and the runs above 2, over DESCENTS
#              runs (default REPS; the ratio swings with the machine's
#              load, so 30 or more say more)
#
# Wall ms are medians of REPS runs (default 5), the languages interleaved;
# peak resident memory (MB) and minor page faults come from GNU time, for
# the whole process, start-up included. Then callgrind's instructions per
# unit of work (object, copied cell, level), less the program run without
# the work. Ratios above 1: zel is slower or uses more.
#
# bench/gc.sh (the collector's pauses) and bench/eval_compare.sh objects
# run after it, so that one run shows all three; --alone skips them,
# --no-count skips the instruction counts. Names choose the cases (objects,
# churn, copy, recursion; default all of them); a name given runs alone.
#
#   bash bench/alloc.sh [--alone] [--no-count] [name...]
#
# ZEL names the zel program (default: zel of the release build, built when
# missing).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
export LC_ALL=C PYTHONHASHSEED=0

source bench/common.sh

alone=0 count=1
declare -A want=()
for a in "$@"; do
  case $a in
    --alone) alone=1 ;;
    --no-count) count=0 ;;
    objects|churn|copy|recursion) want[$a]=1 alone=1 ;;
    *) echo "usage: bash bench/alloc.sh [--alone] [--no-count] [objects|churn|copy|recursion...]" >&2; exit 2 ;;
  esac
done
[ ${#want[@]} -eq 0 ] && want=([objects]=1 [churn]=1 [copy]=1 [recursion]=1)
wants() { [ -n "${want[$1]:-}" ]; }
ensure_lua
ensure_zel
if [ $count = 1 ] && ! command -v valgrind >/dev/null; then
  echo "valgrind is needed for the instruction counts (or --no-count)" >&2; exit 1
fi
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
REPS=${REPS:-5}
DESCENTS=${DESCENTS:-$REPS}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
langs=(zel py lua)
declare -A label=([zel]=zel [py]=python3 [lua]=lua5.4)

# The churn program as a script (bench/gc.sh loads it without a header).
{ echo 'Zel [Title: "churn"]'; cat bench/gc/churn.zel; echo 'print n'; } > "$work/churn-script.zel"

command_of() {  # lang program args...: the command, in cmd
  local lang=$1 prog=$2 file
  shift 2
  case $prog in
    objects) file=bench/eval/objects ;;
    churn) if [ "$lang" = zel ]; then file=$work/churn-script; else file=bench/gc/churn; fi ;;
    *) file=bench/alloc/$prog ;;
  esac
  case $lang in
    zel) cmd=("$ZEL" "$file.zel" "$@") ;;
    py) cmd=("$PYTHON" -S "$file.py" "$@") ;;
    lua) cmd=(lua5.4 "$file.lua" "$@") ;;
  esac
}

# One run: "ms rss-kB faults" on the first line, the program's output after.
measure() {  # command...
  local start end out
  start=$EPOCHREALTIME
  out=$(/usr/bin/time -f "%M %R" -o "$work/time" "$@") || fail "$*"
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" -v t="$(cat "$work/time")" 'BEGIN { printf "%.3f %s\n", (b - a) * 1000, t }'
  echo "$out"
}

# The runs of a case: REPS of each language, interleaved, into
# $work/CASE.LANG (one "ms rss faults" line a run) and $work/CASE.LANG.out.
run_case() {  # case program args...
  local name=$1 prog=$2 r lang
  shift 2
  for ((r = 0; r < REPS; r++)); do
    for lang in "${langs[@]}"; do
      command_of $lang "$prog" "$@"
      measure "${cmd[@]}" > "$work/run"
      head -1 "$work/run" >> "$work/$name.$lang"
      tail -n +2 "$work/run" >> "$work/$name.$lang.out"
    done
  done
}

column() {  # case lang field(1 ms, 2 rss kB, 3 faults): the median
  awk -v f="$3" '{ print $f }' "$work/$1.$2" | median
}

echo "Median of $REPS whole-process runs; RSS: peak resident MB; faults: minor page faults."
printf "%-10s %9s %9s %9s %7s %7s | %8s %8s %8s | %7s %7s %7s\n" "" "zel ms" "py ms" "lua ms" \
  "zel/py" "zel/lua" "faults z" "py" "lua" "RSS z" "py" "lua"
line() {  # label, case, and the case whose times are taken off (or "")
  local -A v
  local lang
  for lang in "${langs[@]}"; do
    v[$lang.ms]=$(column "$2" $lang 1)
    [ -n "$3" ] && v[$lang.ms]=$(awk -v a="${v[$lang.ms]}" -v b="$(column "$3" $lang 1)" 'BEGIN { print a - b }')
    v[$lang.rss]=$(column "$2" $lang 2)
    v[$lang.flt]=$(column "$2" $lang 3)
  done
  awk -v n="$1" -v z="${v[zel.ms]}" -v p="${v[py.ms]}" -v l="${v[lua.ms]}" \
      -v fz="${v[zel.flt]}" -v fp="${v[py.flt]}" -v fl="${v[lua.flt]}" \
      -v rz="${v[zel.rss]}" -v rp="${v[py.rss]}" -v rl="${v[lua.rss]}" 'BEGIN {
    printf "%-10s %9.1f %9.1f %9.1f %7.2f %7.2f | %8d %8d %8d | %7.1f %7.1f %7.1f\n",
      n, z, p, l, z / p, z / l, fz, fp, fl, rz / 1024, rp / 1024, rl / 1024 }'
}

declare -A a c
for lang in "${langs[@]}"; do  # the answers agree
  command_of $lang objects 1000; a[$lang]=$("${cmd[@]}")
  command_of $lang copy 1000 3; c[$lang]=$("${cmd[@]}")
done
[ "${a[zel]} ${c[zel]}" = "${a[py]} ${c[py]}" ] && [ "${a[zel]} ${c[zel]}" = "${a[lua]} ${c[lua]}" ] ||
  fail "answers differ: zel ${a[zel]} ${c[zel]}, python3 ${a[py]} ${c[py]}, lua5.4 ${a[lua]} ${c[lua]}"

run_case empty empty 1  # start-up, taken off objects and churn
wants objects && run_case objects objects 300000
wants churn && run_case churn churn
if wants copy; then
  run_case copy4 copy 10000 2000
  run_case copy4.0 copy 10000 0
  run_case copy5 copy 100000 200
  run_case copy5.0 copy 100000 0
  run_case copy6 copy 1000000 20
  run_case copy6.0 copy 1000000 0
fi
if wants recursion; then
  REPS=$DESCENTS run_case rec recursion 100000
  run_case rec1 recursion 1
fi
wants objects && line objects objects empty
wants churn && line churn churn empty
if wants copy; then
  line "copy 1e4" copy4 copy4.0
  line "copy 1e5" copy5 copy5.0
  line "copy 1e6" copy6 copy6.0
fi
wants recursion && line recursion rec empty

if wants recursion; then
  echo
  echo "Recursion 100,000 deep: the descents (median ms) and the bytes a level keeps"
  printf "%-8s %10s %10s %8s %12s | %s\n" "" "first ms" "second ms" "ratio" "bytes/level" \
    "first/second of each run: median p90 above-2"
  for lang in "${langs[@]}"; do
    awk -v l="${label[$lang]}" -v r1="$(column rec1 $lang 2)" -v r="$(column rec $lang 2)" \
        -v f="$(awk '{ print $2 * 1000 }' "$work/rec.$lang.out" | median)" \
        -v s="$(awk '{ print $3 * 1000 }' "$work/rec.$lang.out" | median)" \
        -v runs="$(awk '{ print $2 / ($3 > 0 ? $3 : 1e-6) }' "$work/rec.$lang.out" | sort -g | tr '\n' ' ')" 'BEGIN {
      n = split(runs, q, " "); above = 0
      for (i = 1; i <= n; i++) if (q[i] > 2) above++
      p90 = q[int(0.9 * n + 0.999)]; med = n % 2 ? q[(n + 1) / 2] : (q[n / 2] + q[n / 2 + 1]) / 2
      printf "%-8s %10.2f %10.2f %8.2f %12.0f | %6.2f %5.2f %3d of %d\n", l, f, s, f / (s > 0 ? s : 0.001),
        (r - r1) * 1024 / 100000, med, p90, above, n }'
  done
fi

if [ $count = 1 ]; then
  echo
  echo "Callgrind instructions per unit (the program less itself without the work):"
  ir() {  # lang program args...
    local lang=$1
    shift
    command_of $lang "$@"
    count_instructions "${cmd[@]}"
  }
  printf "%-16s %12s %12s %12s %8s %8s\n" "" zel python3 lua5.4 zel/py zel/lua
  per_unit() {  # label, units, then the program with work and without, as "prog args"
    local -A n
    local lang
    for lang in "${langs[@]}"; do
      # shellcheck disable=SC2086
      { ir $lang $3 > "$work/ir.$lang.a"; ir $lang $4 > "$work/ir.$lang.b"; } &
    done
    wait
    for lang in "${langs[@]}"; do
      n[$lang]=$(awk -v a="$(cat "$work/ir.$lang.a")" -v b="$(cat "$work/ir.$lang.b")" -v u="$2" \
        'BEGIN { printf "%.1f", (a - b) / u }')
    done
    awk -v l="$1" -v z="${n[zel]}" -v p="${n[py]}" -v u="${n[lua]}" \
      'BEGIN { printf "%-16s %12.1f %12.1f %12.1f %8.2f %8.2f\n", l, z, p, u, z / p, z / u }'
  }
  wants objects && per_unit "object" 20000 "objects 20000" "empty 1"
  wants copy && per_unit "copied cell 1e5" $((100000 * 20)) "copy 100000 20" "copy 100000 0"
  wants recursion && per_unit "level (x2)" $((2 * 20000)) "recursion 20000" "recursion 1"
fi

if [ $alone = 0 ]; then
  echo
  echo "bench/gc.sh:"
  bash bench/gc.sh
  echo
  echo "bench/eval_compare.sh objects:"
  bash bench/eval_compare.sh objects
fi
