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
