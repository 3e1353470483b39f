# Shared by the benchmark scripts (sourced from the repository root):
# lua5.4 installed when missing, a benchmark program built in release, and
# the best of three timed runs.

ensure_lua() {
  if ! command -v lua5.4 >/dev/null; then
    echo "installing lua5.4"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends lua5.4 >/dev/null
  fi
}

build=build/bench
build_bench() {  # program name, as bench_<name>
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BENCH=ON -DZEL_TESTS=OFF >/dev/null
  cmake --build "$build" --target "bench_$1" >/dev/null
}

best_of_three() {  # command...: the least of the three numbers it prints
  local best="" t
  for _ in 1 2 3; do
    t=$("$@")
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  echo "$best"
}

# The python3 interpreter itself: a version-manager shim in front of it
# would add its own start-up to every run.
PYTHON=${PYTHON:-$(python3 -c 'import sys; print(sys.executable)')}

# The zel program the whole-process benchmarks run: $ZEL, by default zel of
# the release build, brought up to date with the sources.
ensure_zel() {
  if [ -z "${ZEL:-}" ]; then
    ZEL=build/release/zel
    [ -f build/release/build.ninja ] ||
      cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    ninja -C build/release zel >/dev/null
  fi
}

# Whole-process timing: stop with a message, the median of numbers on
# standard input, and the wall milliseconds of one run of a command.
fail() { echo "FAILED: $*" >&2; exit 1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms_of() {  # command...: wall ms of one run
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null || fail "$*"
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}

# One run of a command as "wall-ms cpu-ms minor-faults": the wall time, the
# user and system time and the minor page faults of the process and its
# children, read by a python3 that was started before the clock starts.
# CPU time and faults move far less than the wall on a loaded machine, and
# the faults show the memory a run touched.
stats_of() {  # command...
  "$PYTHON" -S -c 'import resource, subprocess, sys, time
r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
t0 = time.perf_counter()
done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
t1 = time.perf_counter()
r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
if done.returncode: sys.exit(1)
cpu = (r1.ru_utime + r1.ru_stime) - (r0.ru_utime + r0.ru_stime)
print("%.3f %.3f %d" % ((t1 - t0) * 1000, cpu * 1000, r1.ru_minflt - r0.ru_minflt))' "$@" || fail "$*"
}

# Whole-process timing for the scripts that compare with python3.
seconds() {  # command...: wall seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null </dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

best_seconds() {  # command...: best of three whole runs
  local best="" t
  for _ in 1 2 3; do
    t=$(seconds "$@")
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  echo "$best"
}
best_of_five() {  # command...: the least of five runs' seconds
  local best="" t
  for _ in 1 2 3 4 5; do
    t=$(seconds "$@")
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  echo "$best"
}

# One line of a table of whole-process seconds against zel's: the
# language's seconds with the work and without it (start-up or set-up), the
# work alone, and zel's work over this language's.
wall_line() {  # name, seconds, seconds without the work, zel's two
  awk -v n="$1" -v a="$2" -v s="$3" -v za="$4" -v zs="$5" \
    'BEGIN { w = a - s; zw = za - zs; if (w <= 0) w = 0.001
             printf "%-8s %9.3f %9.3f %9.3f %9.2f\n", n, a, s, w, zw / w }'
}

count_instructions() {  # command...: callgrind's instructions of a whole run (children not traced)
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ { gsub(",", "", $4); print $4 }'
}

# The same answer from both languages, or stop: same_answers NAME... with
# $work/NAME.zel and $work/NAME.py.
same_answers() {
  local name z p
  for name in "$@"; do
    z=$("$ZEL" "$work/$name.zel")
    p=$("$PYTHON" -S "$work/$name.py")
    if [ "$z" != "$p" ]; then
      echo "$name: zel printed $z, python3 $p" >&2
      exit 1
    fi
  done
}

# The wall-time table of NAME... against python3, each less its language's
# empty program ($work/empty.zel, $work/empty.py): best of five runs.
wall_table() {
  local name
  declare -A wall
  for name in empty "$@"; do
    wall[zel.$name]=$(best_of_five "$ZEL" "$work/$name.zel")
    wall[py.$name]=$(best_of_five "$PYTHON" -S "$work/$name.py")
  done
  printf "%-6s %9s %9s %10s %10s %9s %13s\n" "s" zel python3 "zel-start" "py-start" zel/py "zel/py-start"
  for name in "$@"; do
    awk -v n="$name" -v z="${wall[zel.$name]}" -v p="${wall[py.$name]}" \
        -v z0="${wall[zel.empty]}" -v p0="${wall[py.empty]}" \
      'BEGIN { printf "%-6s %9.3f %9.3f %10.3f %10.3f %9.2f %13.2f\n", n, z, p, z - z0, p - p0, z / p, (z - z0) / (p - p0) }'
  done
}

# Instructions of $work/NAME-counted and $work/NAME-none in both languages,
# into $work/NAME.{zel,py}.{count,none}, two runs at a time.
count_both() {
  local name
  for name in "$@"; do
    count_instructions "$ZEL" "$work/$name-counted.zel" > "$work/$name.zel.count" &
    count_instructions "$ZEL" "$work/$name-none.zel" > "$work/$name.zel.none" &
    wait
    count_instructions "$PYTHON" -S "$work/$name-counted.py" > "$work/$name.py.count" &
    count_instructions "$PYTHON" -S "$work/$name-none.py" > "$work/$name.py.none" &
    wait
  done
}

# The --no-wall and --no-count flags of the whole-process comparisons, into
# $wall and $count (1 or 0).
read_bench_flags() {  # script name, its arguments...
  local name=$1 a
  shift
  wall=1 count=1
  for a in "$@"; do
    case $a in
      --no-wall) wall=0 ;;
      --no-count) count=0 ;;
      *) echo "usage: bash bench/$name [--no-wall] [--no-count]" >&2; exit 2 ;;
    esac
  done
}

# Two texts of comma-separated fields (lines of 8 fields of 1 to 12 letters
# and digits, from a fixed seed): about 10 MB and 1 MB.
make_csv_texts() {  # big file, small file
  "$PYTHON" - "$1" 10000000 "$2" 1000000 <<'PY'
import random, sys
alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
random.seed(1)
for path, size in ((sys.argv[1], int(sys.argv[2])), (sys.argv[3], int(sys.argv[4]))):
    lines, n = [], 0
    while n < size:
        line = ",".join("".join(random.choice(alphabet) for _ in range(random.randint(1, 12))) for _ in range(8))
        lines.append(line)
        n += len(line) + 1
    open(path, "w").write("\n".join(lines) + "\n")
PY
}

# The start of a codec benchmark: its flags, zel, valgrind when counting,
# and $work, a folder removed at exit.
codec_bench_start() {  # script name, its arguments...
  read_bench_flags "$@"
  ensure_zel
  if [ $count = 1 ] && ! command -v valgrind >/dev/null; then
    echo "valgrind is needed for the instruction counts (or --no-count)" >&2; exit 1
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# A codec's read and write against python3's: $work/{load,dump,empty}.{zel,py}
# each take the data file as their argument; "load" decodes it and "dump"
# decodes and encodes again, both printing a length that must be the same in
# both languages. Decoding is "load" less "empty", encoding "dump" less
# "load": wall ms (median of REPS, default 3, the languages in turn) over the
# big file, callgrind instructions per record (the count python3's "load"
# prints) over the small one, side by side; then the peak resident memory
# of each program over the big file. CODEC_TARGETS, when set, holds the
# largest zel/python3 ratios wanted: decoding, encoding and the "load"
# program's peak memory ("-" for none); each line then says whether it is
# met. Reads $wall and $count (read_bench_flags).
codec_vs_python() {  # big file, its label, small file, its label, decode name, encode name
  local big=$1 big_label=$2 small=$3 small_label=$4 dec=$5 enc=$6 lang p r op records
  local -a cmd targets=(${CODEC_TARGETS:-- - -})
  local -A wall_ms ir rss
  run_of() { case $1 in zel) cmd=("$ZEL" "$work/$2.zel") ;; py) cmd=("$PYTHON" -S "$work/$2.py") ;; esac; }
  check_answers() {
    local z y
    for p in load dump; do
      run_of zel $p; z=$("${cmd[@]}" "$1") || fail "${cmd[*]}"
      run_of py $p; y=$("${cmd[@]}" "$1") || fail "${cmd[*]}"
      [ "$z" = "$y" ] || fail "$p: zel answers $z, python3 $y"
    done
  }
  verdict() {  # ratio, target
    [ "$2" = - ] && return
    awk -v r="$1" -v t="$2" 'BEGIN { printf "  target %s: %s", t, (r <= t) ? "met" : "MISSED" }'
  }
  # The operations of each language from its three programs' measures.
  derive() {  # array name, divisor
    local -n m=$1
    for lang in zel py; do
      m[$lang.$dec]=$(awk -v a="${m[$lang.load]}" -v e="${m[$lang.empty]}" -v n="$2" 'BEGIN { print (a - e) / n }')
      m[$lang.$enc]=$(awk -v a="${m[$lang.dump]}" -v b="${m[$lang.load]}" -v n="$2" 'BEGIN { print (a - b) / n }')
    done
  }
  peak_kb() {  # command...: the peak resident KB of one whole run
    "$PYTHON" -S -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  }
  check_answers "$big"
  if [ $wall = 1 ]; then
    local -A runs
    for ((r = 0; r < ${REPS:-3}; r++)); do
      for lang in zel py; do
        for p in load dump empty; do run_of $lang $p; runs[$lang.$p]+="$(ms_of "${cmd[@]}" "$big") "; done
      done
    done
    for lang in zel py; do
      for p in load dump empty; do wall_ms[$lang.$p]=$(printf '%s\n' ${runs[$lang.$p]} | median); done
    done
    derive wall_ms 1
  fi
  if [ $count = 1 ]; then
    check_answers "$small"
    records=$(run_of py load; "${cmd[@]}" "$small")
    for lang in zel py; do
      for p in load dump empty; do run_of $lang $p; ir[$lang.$p]=$(count_instructions "${cmd[@]}" "$small"); done
    done
    derive ir "$records"
  fi
  echo "$big_label (wall ms, median of ${REPS:-3} runs) and $small_label${records:+, $records records} (callgrind instructions per record):"
  local i=0
  for op in $dec $enc; do
    printf "  %-7s" $op
    if [ $wall = 1 ]; then
      local ratio
      ratio=$(awk -v a="${wall_ms[zel.$op]}" -v b="${wall_ms[py.$op]}" 'BEGIN { print a / b }')
      printf "  wall zel %8.1f ms  python3 %8.1f ms  zel/python3 %5.2f" "${wall_ms[zel.$op]}" "${wall_ms[py.$op]}" "$ratio"
    fi
    if [ $count = 1 ]; then
      printf "  |  Ir zel %8.0f  python3 %8.0f  zel/python3 %5.2f" "${ir[zel.$op]}" "${ir[py.$op]}" \
        "$(awk -v a="${ir[zel.$op]}" -v b="${ir[py.$op]}" 'BEGIN { print a / b }')"
    fi
    [ $wall = 1 ] && verdict "$ratio" "${targets[$i]}"
    echo
    i=$((i + 1))
  done
  for lang in zel py; do
    for p in load dump; do run_of $lang $p; rss[$lang.$p]=$(peak_kb "${cmd[@]}" "$big"); done
  done
  for p in load dump; do
    local ratio
    ratio=$(awk -v a="${rss[zel.$p]}" -v b="${rss[py.$p]}" 'BEGIN { print a / b }')
    printf "  peak RSS of %-4s  zel %7.1f MiB  python3 %7.1f MiB  zel/python3 %5.2f" $p \
      "$(awk -v k="${rss[zel.$p]}" 'BEGIN { print k / 1024 }')" "$(awk -v k="${rss[py.$p]}" 'BEGIN { print k / 1024 }')" "$ratio"
    [ $p = load ] && verdict "$ratio" "${targets[2]}"
    echo
  done
}

# The two inputs of the compression benchmarks, into a folder: "sources", the
# project's .cpp, .h and .zel files concatenated, and "text", the given
# megabytes of words and numbers from a fixed seed.
codec_inputs() {  # folder, text megabytes
  git ls-files '*.cpp' '*.h' '*.zel' | xargs cat > "$1/sources"
  "$PYTHON" - "$1/text" "$2" <<'PY'
import random, sys
random.seed(41)
words = ["series", "block", "word", "value", "the", "of", "and", "compress", "level", "zel", "a", "to", "in"]
out, size = [], 0
target = int(sys.argv[2]) * 1000 * 1000
while size < target:
    line = " ".join(random.choice(words) if random.random() < 0.85 else str(random.randrange(100000))
                    for _ in range(random.randint(4, 16))) + "\n"
    out.append(line)
    size += len(line)
open(sys.argv[1], "w").write("".join(out))
PY
}

# Recursive fib in both languages, for the measures of a way of running it
# (cost_vs_plain): fib_programs ROUNDS writes $work/{empty,plain}-ROUNDS
# .zel and .py, the plain ones running fib 20 ROUNDS times, then its answer.
fib_zel='fib: func [n] [either n < 2 [n] [(fib n - 1) + fib n - 2]]'
fib_py='def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)'
fib_programs() {  # rounds
  printf 'Zel []\n' > "$work/empty-$1.zel"
  printf 'Zel []\n%s\nloop %d [r: do [fib 20]]\nprint r\n' "$fib_zel" "$1" > "$work/plain-$1.zel"
  printf '' > "$work/empty-$1.py"
  printf '%s\nfor _ in range(%d):\n    r = fib(20)\nprint(r)\n' "$fib_py" "$1" > "$work/plain-$1.py"
}
# Stops unless the programs of each name end by printing fib 20.
check_fib_answers() {  # rounds, names...
  local n=$1 name z p
  shift
  for name in "$@"; do
    z=$("$ZEL" "$work/$name-$n.zel" | tail -1)
    p=$("$PYTHON" -S "$work/$name-$n.py" | tail -1)
    [ "$z" = 6765 ] && [ "$p" = 6765 ] || fail "$name: zel printed $z, python3 $p"
  done
}

# The cost of running the work some other way (traced, profiled ...)
# against running it plainly, in zel and in python3: wall seconds (best of
# five whole runs of ten rounds) and callgrind instructions (whole runs of
# one round), each less its language's empty program. The caller's
# `programs ROUNDS` writes $work/{empty,plain,WAY}-ROUNDS.{zel,py}. Reads
# $wall and $count (read_bench_flags). Ratios above 1: the first is slower.
cost_vs_plain() {  # way
  local way=$1 name
  cost_table() {  # title, number format, then the empty, plain and WAY numbers of zel and of python3
    awk -v way="$way" -v title="$1" -v f="$2" -v z0="$3" -v zp="$4" -v zt="$5" -v p0="$6" -v pp="$7" -v pt="$8" 'BEGIN {
      printf "%-26s %14s %14s %15s\n", title, "plain", way, way "/plain"
      printf "%-26s " f " " f " %15.2f\n", "zel", zp - z0, zt - z0, (zt - z0) / (zp - z0)
      printf "%-26s " f " " f " %15.2f\n", "python3", pp - p0, pt - p0, (pt - p0) / (pp - p0)
      printf "%-26s %14.2f %14.2f\n", "zel/python3", (zp - z0) / (pp - p0), (zt - z0) / (pt - p0)
    }'
  }
  if [ "$wall" = 1 ]; then
    programs 10
    local -A s
    for name in empty plain "$way"; do
      s[zel.$name]=$(best_of_five "$ZEL" "$work/$name-10.zel")
      s[py.$name]=$(best_of_five "$PYTHON" -S "$work/$name-10.py")
    done
    cost_table "wall s, 10 rounds" "%14.4f" "${s[zel.empty]}" "${s[zel.plain]}" "${s[zel.$way]}" \
      "${s[py.empty]}" "${s[py.plain]}" "${s[py.$way]}"
  fi
  if [ "$count" = 1 ]; then
    programs 1
    local -A c
    for name in empty plain "$way"; do
      count_instructions "$ZEL" "$work/$name-1.zel" > "$work/$name.zel.count" &
      count_instructions "$PYTHON" -S "$work/$name-1.py" > "$work/$name.py.count" &
      wait
      c[zel.$name]=$(cat "$work/$name.zel.count")
      c[py.$name]=$(cat "$work/$name.py.count")
    done
    # %.0f: counts pass 2^31, which awk's %d would clamp.
    cost_table "instructions (less start)" "%14.0f" "${c[zel.empty]}" "${c[zel.plain]}" "${c[zel.$way]}" \
      "${c[py.empty]}" "${c[py.plain]}" "${c[py.$way]}"
  fi
}

# ---- Whole processes against the command-line tools (the codec benchmarks) ----

# A work folder for big files: on tmpfs when it has room (a disk's write-back
# of 100 MB outputs would be most of what is measured), else under /tmp. In
# $work, removed at exit.
big_work_dir() {  # megabytes needed
  local free
  free=$(df -Pm /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
  if [ -n "$free" ] && [ "$free" -gt "$(($1 * 2 + 512))" ]; then
    work=$(mktemp -d -p /dev/shm)
  else
    work=$(mktemp -d)
  fi
  trap 'rm -rf "$work"' EXIT
}

# The start of a whole-process codec benchmark: a size in MB among its
# flags (default 100), zel, a work folder ($work) with the inputs
# (codec_inputs) and the Zel scripts (codec_scripts); $text is the big
# text, $n its length.
big_codec_start() {  # script name, its arguments...
  local name=$1 a
  shift
  mb=100
  local -a flags=()
  for a in "$@"; do case $a in --*) flags+=("$a") ;; *) mb=$a ;; esac; done
  read_bench_flags "$name" "${flags[@]}"
  ensure_zel
  big_work_dir "$((mb * 3))"
  codec_inputs "$work" "$mb"
  codec_scripts
  text="$work/text"
  n=$(wc -c < "$text")
}

# One line of a size table: zel's output beside the tool's, and whether it
# is within 0.5 % of it.
size_line() {  # label, zel's file, the tool's
  awk -v l="$1" -v z="$(wc -c < "$2")" -v t="$(wc -c < "$3")" 'BEGIN {
    printf "%-16s %12d %12d %9.4f %8s %s\n", l, z, t, z / t, "1.005", (z / t <= 1.005 ? "met" : "NOT MET") }'
}

# The Zel scripts of the whole-process runs, into $work: unpack.zel IN OUT
# METHOD reads IN, decompresses it and writes OUT; pack.zel IN OUT METHOD
# LEVEL compresses.
codec_scripts() {
  cat > "$work/unpack.zel" <<'EOF2'
Zel []
args: system/options/args
write/binary to-file args/2 decompress read/binary to-file args/1 to-word args/3
EOF2
  cat > "$work/pack.zel" <<'EOF2'
Zel []
args: system/options/args
write/binary to-file args/2 compress/level read/binary to-file args/1 to-word args/3 to-integer args/4
EOF2
}

# The least wall seconds of each of two command lines (run by bash -c, so
# that they may redirect), over REPS rounds (default 5) that run them in
# turn: the machine's noise falls on both alike. Prints "zel tool".
least_pair() {  # zel's command line, the tool's
  local a="" b="" t r
  for ((r = 0; r < ${REPS:-5}; r++)); do
    t=$(seconds bash -c "$1")
    a=$(awk -v x="$t" -v y="$a" 'BEGIN { print (y == "" || x < y) ? x : y }')
    t=$(seconds bash -c "$2")
    b=$(awk -v x="$t" -v y="$b" 'BEGIN { print (y == "" || x < y) ? x : y }')
  done
  echo "$a $b"
}

# One line of the whole-process table: the two commands' least seconds,
# their ratio, the target ratio ("-" for none) and whether it holds.
versus_line() {  # label, zel's command line, the tool's, target ratio
  local zs ts
  read -r zs ts < <(least_pair "$2" "$3")
  awk -v l="$1" -v z="$zs" -v t="$ts" -v g="$4" 'BEGIN {
    r = z / t; v = g == "-" ? "" : (r <= g + 0 ? "met" : "NOT MET")
    printf "%-16s %9.3f %9.3f %9.2f %8s %s\n", l, z, t, r, g, v }'
}
versus_header() { printf "%-16s %9s %9s %9s %8s\n" "" "zel s" "tool s" "zel/tool" "target"; }

# Instructions of two whole runs (callgrind), side by side: per byte of the
# given size, and their ratio. The commands are words, zel's then the
# tool's, split by "--"; their standard output goes nowhere.
count_line() {  # label, bytes, zel's command words, --, the tool's
  local label=$1 n=$2 z t
  shift 2
  local -a first=()
  while [ "$1" != "--" ]; do first+=("$1"); shift; done
  shift
  z=$(count_instructions "${first[@]}") &&
  t=$(count_instructions "$@")
  awk -v l="$label" -v n="$n" -v z="$z" -v t="$t" 'BEGIN {
    printf "%-16s %9.2f %9.2f %9.2f\n", l, z / n, t / n, z / t }'
}
count_header() { printf "%-16s %9s %9s %9s\n" "Ir per byte" "zel" "tool" "zel/tool"; }
