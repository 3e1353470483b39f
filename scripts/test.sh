#!/usr/bin/env bash
# Builds and runs every test: the optimised build; the sanitizer build
# (AddressSanitizer and UndefinedBehaviorSanitizer, -O1), whose tests run
# twice: as they are, then with the collector stressed (a collection and a
# compaction before a seeded pseudo-random share of series allocations and
# safe points, halving after each 1,000 of them in a process; the
# collector's own tests stress every one) and the change
# stamps of blocks checked (ZEL_STAMP_CHECK). Both builds replay the
# committed fuzz corpora, whole but for the stress pass, which replays the
# share its seed picks (scripts/fuzz.sh fuzzes with libFuzzer).
#
# The sanitizer build is made while the release tests run, at the lowest
# priority: many tests wait on child processes, terminals and timers, and
# the build takes the processor time they leave.
#
# ZEL_GC_STRESS_SEED replays a stress run with the seed it printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/builds.sh
jobs=$(nproc)
stress_share=20
replay_share=4
seed=${ZEL_GC_STRESS_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}

configure() {  # name, cmake options...
  local name=$1
  shift
  cmake -S . -B "build/$name" -G Ninja "$@" >/dev/null
}

# One test more than processors: some tests mostly wait (on a local server,
# a terminal, a child's timer), and the processors would idle with them.
run_tests() {  # build name, label, ctest options...
  echo "== tests: $2"
  local build=$1
  shift 2
  (cd "build/$build" && ctest --output-on-failure -j "$((jobs + 1))" "$@")
}

echo "== build release"
configure release "${ZEL_RELEASE_OPTIONS[@]}"
cmake --build build/release -j "$jobs"

configure sanitize "${ZEL_SANITIZE_OPTIONS[@]}"
sanitize_log=build/sanitize/build.log
nice -n 19 ninja -C build/sanitize -j "$jobs" >"$sanitize_log" 2>&1 &
sanitize_build=$!
trap 'kill "$sanitize_build" 2>/dev/null || true' EXIT
run_tests release release
echo "== build sanitize"
if ! wait "$sanitize_build"; then
  cat "$sanitize_log"
  exit 1
fi
trap - EXIT
cat "$sanitize_log"

# The sanitizer run starts from the release run's test times (ctest runs the
# slowest first), so that no long test is left to run alone at the end.
costs=Testing/Temporary/CTestCostData.txt
if [ -f "build/release/$costs" ] && [ ! -f "build/sanitize/$costs" ]; then
  mkdir -p "build/sanitize/$(dirname "$costs")"
  cp "build/release/$costs" "build/sanitize/$costs"
fi
run_tests sanitize "sanitizers"
# Under stress the leak check at each process's exit is left out: the run
# before looked for leaks in every test, and the check is close to half of
# what starting a sanitized program costs. Every other check stays. Left
# out too (label not_in_stress_pass, the reasons in tests/CMakeLists.txt):
# the tests that set the stress switch themselves or run zel without it,
# which the run before ran as they would run here, and the case files'
# recorded way, whose tracing the hostile way stresses. The fuzz corpora,
# replayed whole by the run before, are replayed a share at a time, the
# share the seed picks (fuzz/replay_main.cpp).
echo "collector stress: ZEL_GC_STRESS=$seed/$stress_share (replay with ZEL_GC_STRESS_SEED=$seed)"
ZEL_GC_STRESS="$seed/$stress_share" ZEL_STAMP_CHECK=1 ZEL_REPLAY_SHARE=$replay_share \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  run_tests sanitize "sanitizers, collector stress, stamp check" -LE not_in_stress_pass
