# Shared by the benchmarks that run the same work in zel, python3 and
# lua5.4 as whole programs (sourced after common.sh, from the repository
# root): each task is a program per language that takes a data file as its
# argument and prints an answer, beside a base program that does all of it
# but the work measured (reading the data, building what the work needs).
# The work's cost is the task less its base: wall and CPU milliseconds and
# minor page faults (medians of REPS rounds, the languages interleaved)
# over the big data, callgrind instructions per unit of work over the
# small data. Ratios are zel/this. The answers of the
# languages must agree, or the script stops.
#
# Programs: $work/TASK.zel, .py, .lua and $work/BASE.zel ... (a language
# without the task's program is left out of that task's rows).

side_langs=(zel python3 lua5.4)
side_ext() { case $1 in zel) echo zel ;; python3) echo py ;; lua5.4) echo lua ;; esac; }

side_command() {  # lang program data: the command in side_cmd (false when there is no such program)
  local file="$work/$2.$(side_ext "$1")"
  [ -f "$file" ] || return 1
  case $1 in
    zel) side_cmd=("$ZEL" "$file" "$3") ;;
    python3) side_cmd=("$PYTHON" -S "$file" "$3") ;;
    lua5.4) side_cmd=(lua5.4 "$file" "$3") ;;
  esac
}

# Stops unless every language with the task answers the same on the data.
side_answers() {  # task data
  local first="" got l
  for l in "${side_langs[@]}"; do
    side_command "$l" "$1" "$2" || continue
    got=$("${side_cmd[@]}") || fail "${side_cmd[*]}"
    [ -z "$first" ] && first=$got
    [ "$got" = "$first" ] || fail "$1: $l answers '$got', zel '$first'"
  done
}

# The work's wall ms, CPU ms (user and system) and minor page faults, each
# the task less a run of its base right after it, the median over REPS
# (default 5) rounds. Each round runs every language once, starting from
# the next language each time, so that a change of the machine's load
# falls on all of them alike. Fills wall_of, cpu_of and faults_of.
side_stats() {  # task base data
  local r i l n=${#side_langs[@]} task_cmd t b
  local -A got
  for ((r = 0; r < ${REPS:-5}; r++)); do
    for ((i = 0; i < n; i++)); do
      l=${side_langs[(r + i) % n]}
      side_command "$l" "$1" "$3" || continue
      task_cmd=("${side_cmd[@]}")
      side_command "$l" "$2" "$3"
      t=$(stats_of "${task_cmd[@]}")
      b=$(stats_of "${side_cmd[@]}")
      read -r tw tc tf bw bc bf <<< "$t $b"
      got[$l.w]+="$(awk -v a="$tw" -v b="$bw" 'BEGIN { print a - b }') "
      got[$l.c]+="$(awk -v a="$tc" -v b="$bc" 'BEGIN { print a - b }') "
      got[$l.f]+="$((tf - bf)) "
    done
  done
  for l in "${side_langs[@]}"; do
    [ -n "${got[$l.w]:-}" ] || continue
    wall_of[$l]=$(printf '%s\n' ${got[$l.w]} | median)
    cpu_of[$l]=$(printf '%s\n' ${got[$l.c]} | median)
    faults_of[$l]=$(printf '%s\n' ${got[$l.f]} | median)
  done
}

# The callgrind instructions of the work per unit.
side_ir() {  # lang task base data units
  local t e
  side_command "$1" "$2" "$4"; t=$(count_instructions "${side_cmd[@]}")
  side_command "$1" "$3" "$4"; e=$(count_instructions "${side_cmd[@]}")
  awk -v t="$t" -v e="$e" -v n="$5" 'BEGIN { printf "%.1f", (t - e) / n }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0) ? a / b : 0 }'; }

# One task's table: for each language, over the big data, the wall ms, the
# CPU ms and the minor page faults of the work, each with the ratio
# zel/this; then instructions per unit over the small data and the ratio
# zel/this (above 1: zel is slower). Reads $wall and $count.
side_table() {  # title task base big-data small-data units-of-small unit
  local title=$1 task=$2 base=$3 big=$4 small=$5 units=$6 unit=$7 l
  local -A ir wall_of cpu_of faults_of
  echo "$title"
  if [ "$wall" = 1 ]; then
    side_answers "$task" "$big"
    side_stats "$task" "$base" "$big"
  fi
  if [ "$count" = 1 ]; then
    side_answers "$task" "$small"
    for l in "${side_langs[@]}"; do side_command "$l" "$task" "$small" && ir[$l]=$(side_ir "$l" "$task" "$base" "$small" "$units"); done
  fi
  for l in "${side_langs[@]}"; do
    side_command "$l" "$task" "$small" || continue
    printf "  %-8s" "$l"
    if [ "$wall" = 1 ]; then
      printf " wall %9.2f ms %6.2f" "${wall_of[$l]}" "$(ratio "${wall_of[zel]}" "${wall_of[$l]}")"
      printf "  cpu %9.2f ms %6.2f" "${cpu_of[$l]}" "$(ratio "${cpu_of[zel]}" "${cpu_of[$l]}")"
      printf "  faults %7d %6.2f" "${faults_of[$l]}" "$(ratio "${faults_of[zel]}" "${faults_of[$l]}")"
    fi
    [ "$count" = 1 ] && printf "   %10s Ir/%s %6.2f" "${ir[$l]}" "$unit" "$(ratio "${ir[zel]}" "${ir[$l]}")"
    echo
  done
}

# ---- The work timed inside each program ----
#
# A whole process of a few milliseconds is mostly start-up and reading, and
# the difference of two such runs swings from run to run. The timed twin of
# a task reads its data once, then does the work RUNS times (default 15),
# the clock read just before and just after each, and prints its answer and
# the median in milliseconds. The clocks: zel's now/precise (100 ns),
# python3's perf_counter, lua5.4's os.clock (the process's CPU time: lua
# has no wall clock finer than a second). Each timed part drops the result
# of the run before as it starts, so that freeing it (python3's and lua's
# reference counts or collector, zel's collector) is counted in every
# language, as it is in a whole process, which frees it at exit or never.

# Writes $work/NAME-timed.EXT for one language: SETUP once (it reads the
# data file, the first argument), then each run BEFORE, untimed, and WORK,
# timed; ANSWER is printed after the runs. Each is one line of that
# language (python3's BEFORE and WORK single statements or `;`-joined).
timed_program() {  # lang name setup before work answer
  local file="$work/$2-timed.$(side_ext "$1")"
  case $1 in
    zel) cat > "$file" <<ZEL
Zel []
data: to file! pick system/options/args 1
runs: to integer! pick system/options/args 2
$3
times: make block! runs
loop runs [
    $4
    started: now/precise/utc
    $5
    append times to float! difference now/precise/utc started
]
sort times
print [$6 round/to 1000 * pick times to integer! (runs + 1) / 2 0.001]
ZEL
    ;;
    python3) cat > "$file" <<PY
import sys, time
data = sys.argv[1]
runs = int(sys.argv[2])
$3
times = []
for _ in range(runs):
    $4
    started = time.perf_counter()
    $5
    times.append(time.perf_counter() - started)
times.sort()
print($6, "%.3f" % (times[(runs - 1) // 2] * 1000))
PY
    ;;
    lua5.4) cat > "$file" <<LUA
local data, runs = arg[1], tonumber(arg[2])
$3
local times = {}
for i = 1, runs do
  $4
  local started = os.clock()
  $5
  times[i] = os.clock() - started
end
table.sort(times)
print(($6) .. " " .. string.format("%.3f", times[(runs + 1) // 2] * 1000))
LUA
    ;;
  esac
}

# The timed twins' figures over one data file: REPS rounds (default 5), each
# running every language's timed program once (RUNS runs of the work in
# it), starting from the next language each round; the median of the
# rounds' medians per language, in timed_ms. Each answer (all a program
# prints before its milliseconds) must equal ANSWER or the script stops.
side_timed() {  # task data answer runs
  local r i l n=${#side_langs[@]} file got ms
  local -A all
  for ((r = 0; r < ${REPS:-5}; r++)); do
    for ((i = 0; i < n; i++)); do
      l=${side_langs[(r + i) % n]}
      file="$work/$1-timed.$(side_ext "$l")"
      [ -f "$file" ] || continue
      case $l in
        zel) got=$("$ZEL" "$file" "$2" "$4") ;;
        python3) got=$("$PYTHON" -S "$file" "$2" "$4") ;;
        lua5.4) got=$(lua5.4 "$file" "$2" "$4") ;;
      esac || fail "$file"
      ms=${got##* }
      [ "${got% *}" = "$3" ] || fail "$1: $l's timed run answers '${got% *}', the whole programs '$3'"
      all[$l]+="$ms "
    done
  done
  for l in "${side_langs[@]}"; do
    if [ -n "${all[$l]:-}" ]; then timed_ms[$l]=$(printf '%s\n' ${all[$l]} | median); fi
  done
}

# One line per language of the timed twins' medians over the data and the
# ratios zel/this. TARGET, when not "-", is the largest zel/python3 ratio
# wanted; RUNS (default $RUNS, else 15) the runs in each process; ANSWER,
# when given, the answer wanted (by default the whole zel program's).
side_timed_table() {  # title task data target [runs [answer]]
  local l answer=${6:-} runs=${5:-${RUNS:-15}} r
  local -A timed_ms
  echo "$1 (median of $runs runs in each process, of ${REPS:-5} rounds)"
  [ -n "$answer" ] || { side_command zel "$2" "$3" && answer=$("${side_cmd[@]}"); }
  side_timed "$2" "$3" "$answer" "$runs"
  for l in "${side_langs[@]}"; do
    [ -n "${timed_ms[$l]:-}" ] || continue
    r=$(ratio "${timed_ms[zel]}" "${timed_ms[$l]}")
    printf "  %-8s in-process %9.3f ms %6.2f%s" "$l" "${timed_ms[$l]}" "$r" "$([ "$l" = lua5.4 ] && echo " (cpu)")"
    if [ "$l" = python3 ] && [ "$4" != - ]; then
      awk -v r="$r" -v t="$4" 'BEGIN { printf "  target %s: %s", t, (r <= t) ? "met" : "MISSED" }'
    fi
    echo
  done
}
