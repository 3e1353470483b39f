#!/usr/bin/env bash
# The training run of bench/pgo.sh's profile-guided build: runs the zel
# given (built with -fprofile-generate) over the evaluator's benchmark
# programs at small sizes, the collector's load, text work (CSV, JSON, split, replace, parse)
# and start-up, each to its end. Offline and deterministic; fails when a
# program fails or prints nothing.
#
#   bash bench/pgo/train.sh ZEL
set -euo pipefail
cd "$(dirname "$0")/../.."
zel=$1

run() {  # program, its size
  local out
  out=$("$zel" "$1" "$2") || { echo "training: $1 $2 failed" >&2; exit 1; }
  [ -n "$out" ] || { echo "training: $1 $2 printed nothing" >&2; exit 1; }
}

run bench/eval/fib.zel 24
run bench/eval/call.zel 200000
run bench/eval/method.zel 200000
run bench/eval/objects.zel 40000
run bench/eval/while.zel 1000000
run bench/eval/foreach.zel 2000000
run bench/eval/straight.zel 5000
run bench/eval/map_keys.zel 20000
run bench/pgo/heap.zel 200000
run bench/pgo/text.zel 20000
for _ in $(seq 20); do "$zel" bench/eval/empty.zel; done
[ "$(echo 'print 1 + 2' | "$zel" | tail -1)" = 3 ] || { echo "training: the console's answer is wrong" >&2; exit 1; }
