#!/usr/bin/env bash
# Profile-guided optimisation of zel, measured: builds zel instrumented
# (build/pgo-gen, -fprofile-generate), runs the training programs
# (bench/pgo/train.sh) into build/pgo-profile, builds zel again from the
# counts (build/pgo, -fprofile-use with -fprofile-partial-training, so
# what the training never ran is optimised as in the plain build), then
# sets it beside the plain release build (build/release): instructions per
# unit of the evaluator's programs (eval_callgrind.sh) and whole-process
# wall and processor time on the evaluator's, the collector's and a text
# workload (zel_ab.sh, REPS rounds, default 7). Prints the time each stage
# took. Every stage starts afresh: the counts hold for the sources they
# were taken from, and ninja does not see them change.
#
#   taskset -c 0,1 bash bench/pgo.sh [--no-count] [--no-wall]
#
# JOBS: parallel compilations (default: the processors taskset allows).
# LTO=1: all three builds with link-time optimisation as well, in their
# own folders (build/release-lto, build/pgo-lto-gen, build/pgo-lto).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/builds.sh
source bench/common.sh
read_bench_flags pgo.sh "$@"
jobs=${JOBS:-$(nproc)}
root=$PWD/build
lto=() plain=release pgo=pgo
if [ "${LTO:-0}" = 1 ]; then
  lto=(-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON) plain=release-lto pgo=pgo-lto
fi
profile=$root/$pgo-profile

stage() {  # label, command...: runs it, then prints the seconds it took
  local start=$EPOCHREALTIME
  "${@:2}"
  awk -v l="$1" -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%-34s %7.1f s\n", l, b - a }' >> "$root/pgo-times"
}
: > "$root/pgo-times"

# The object files' paths below the build folder name their counts, so
# both builds find the same ones.
cmake -S . -B build/$plain -G Ninja "${ZEL_RELEASE_OPTIONS[@]}" "${lto[@]}" >/dev/null
stage "$plain build (zel)" ninja -C build/$plain -j "$jobs" zel >/dev/null
rm -rf build/$pgo-gen build/$pgo "$profile"
cmake -S . -B build/$pgo-gen -G Ninja "${ZEL_RELEASE_OPTIONS[@]}" "${lto[@]}" -DZEL_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS=-fprofile-generate=$profile -fprofile-prefix-path=$root/$pgo-gen -fprofile-update=prefer-atomic" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-generate >/dev/null
stage "instrumented build (zel)" ninja -C build/$pgo-gen -j "$jobs" zel >/dev/null
rm -rf "$profile"  # the boot image's maker ran instrumented during the build
stage "training" bash bench/pgo/train.sh build/$pgo-gen/zel
cmake -S . -B build/$pgo -G Ninja "${ZEL_RELEASE_OPTIONS[@]}" "${lto[@]}" -DZEL_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS=-fprofile-use=$profile -fprofile-prefix-path=$root/$pgo -fprofile-partial-training -Wno-missing-profile" \
  >/dev/null
stage "profile-guided build (zel)" ninja -C build/$pgo -j "$jobs" zel >/dev/null
cat "$root/pgo-times"

if [ $count = 1 ]; then
  for z in build/$plain/zel build/$pgo/zel; do
    echo "== $z: instructions per unit"
    ZEL=$z bash bench/eval_callgrind.sh
  done
fi
if [ $wall = 1 ]; then
  echo "== wall and processor time, build/$pgo against build/$plain"
  REPS=${REPS:-7} bash bench/zel_ab.sh build/$plain/zel build/$pgo/zel
fi
