# Shared by the benchmarks that run the same work in zel, python3 and
# lua5.4 as whole programs (sourced after common.sh, from the repository
# root): each task is a program per language that takes a data file as its
# argument and prints an answer, beside a base program that does all of it
# but the work measured (reading the data, building what the work needs).
# The work's cost is the task less its base: wall milliseconds (the median
# of REPS runs, the two interleaved) over the big data, callgrind
# instructions per unit of work over the small data. The answers of the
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

# The wall ms of the work: the median of REPS (default 5) runs of the task,
# each less a run of the base right after it.
side_ms() {  # lang task base data
  local r t e base
  for ((r = 0; r < ${REPS:-5}; r++)); do
    side_command "$1" "$3" "$4"; base=("${side_cmd[@]}")
    side_command "$1" "$2" "$4"
    t=$(ms_of "${side_cmd[@]}")
    e=$(ms_of "${base[@]}")
    awk -v t="$t" -v e="$e" 'BEGIN { print t - e }'
  done | median
}

# The callgrind instructions of the work per unit.
side_ir() {  # lang task base data units
  local t e
  side_command "$1" "$2" "$4"; t=$(count_instructions "${side_cmd[@]}")
  side_command "$1" "$3" "$4"; e=$(count_instructions "${side_cmd[@]}")
  awk -v t="$t" -v e="$e" -v n="$5" 'BEGIN { printf "%.1f", (t - e) / n }'
}

# One task's table: for each language, wall ms over the big data and the
# ratio zel/this, then instructions per unit over the small data and the
# ratio zel/this (above 1: zel is slower). Reads $wall and $count.
side_table() {  # title task base big-data small-data units-of-small unit
  local title=$1 task=$2 base=$3 big=$4 small=$5 units=$6 unit=$7 l
  local -A ms ir
  echo "$title"
  if [ "$wall" = 1 ]; then
    side_answers "$task" "$big"
    for l in "${side_langs[@]}"; do side_command "$l" "$task" "$big" && ms[$l]=$(side_ms "$l" "$task" "$base" "$big"); done
  fi
  if [ "$count" = 1 ]; then
    side_answers "$task" "$small"
    for l in "${side_langs[@]}"; do side_command "$l" "$task" "$small" && ir[$l]=$(side_ir "$l" "$task" "$base" "$small" "$units"); done
  fi
  for l in "${side_langs[@]}"; do
    side_command "$l" "$task" "$small" || continue
    printf "  %-8s" "$l"
    [ "$wall" = 1 ] && printf " %10.2f ms  zel/this %6.2f" "${ms[$l]}" "$(awk -v a="${ms[zel]}" -v b="${ms[$l]}" 'BEGIN { print (b > 0) ? a / b : 0 }')"
    [ "$count" = 1 ] && printf "   %10s Ir/%s  zel/this %6.2f" "${ir[$l]}" "$unit" "$(awk -v a="${ir[zel]}" -v b="${ir[$l]}" 'BEGIN { print (b > 0) ? a / b : 0 }')"
    echo
  done
}
