# How the test scripts (scripts/with-xvfb, scripts/test-under-load) find what a command they run has started, and
# end it. Sourced, not run; the script that sources it sets me (its name, which starts each line it says) and,
# before it calls command_processes or end_command, run (its mark, from new_mark).
#
# A command carries its run's mark in its environment (HALVERN_TEST_RUNS, which lists the marks of the runs it runs
# within), and every program it starts inherits it wherever it goes: into a process group or a session of its own,
# or to another parent once its own has ended. The mark is a random value: nobody can know it who cannot read the
# environment of the command's programs, which the system shows only to their user (and to root). A process counts
# as the run's only where it is of the script's user (all its user ids are the script's), so that a process of
# another user that carries a copy of the mark (one root gave it) is never signalled nor named. What descends from a
# marked program that still runs counts too, also where it was started with another environment, where it is of the
# script's user; such a program whose parent has ended before it is not found.

# me, run and report are set by the script that sources this; a job is "pid start", whose two words are split on
# purpose where it is passed on.
# shellcheck shell=bash disable=SC2154,SC2086

# Reads what /proc tells of process pid where it runs (a process that has ended and waits to be reaped does not):
# its state (proc_state, T where it is stopped), its parent (proc_parent), its start time in clock ticks since boot
# (proc_start) and its name (proc_name, with anything unprintable as "?"). Fails where it does not run.
read_proc() {
  local stat='' rest
  local -a fields=()
  # "pid (name) state ppid ... starttime ...": the name may hold blanks and brackets; the start time is the 22nd
  # field, the 20th after the name. The fields after the name are numbers and a state letter, split here without
  # a read; a line that comes short (read while the process changed, or not read whole) is read again, and where
  # it stays short the process counts as one that does not run rather than end the script.
  for _ in 1 2 3; do
    { read -r stat </proc/"$1"/stat; } 2>/dev/null || return 1
    rest=${stat##*) }
    # shellcheck disable=SC2206 # split on purpose; no field holds a pattern
    fields=($rest)
    if [ "$rest" != "$stat" ] && [ "${#fields[@]}" -ge 20 ]; then
      break
    fi
    fields=()
  done
  [ "${#fields[@]}" -ge 20 ] || return 1
  case "${fields[0]}" in
    Z | X) return 1 ;;
  esac
  proc_state=${fields[0]}
  proc_parent=${fields[1]}
  proc_start=${fields[19]}
  proc_name=${stat#*(}
  proc_name=${proc_name%) *}
  proc_name=${proc_name//[![:print:]]/?}
}

# The start time of process pid where it runs; nothing where it does not.
start_of() {
  if read_proc "$1"; then
    echo "$proc_start"
  fi
}

# Whether process pid that started at start still runs.
runs() {
  read_proc "$1" && [ "$proc_start" = "$2" ]
}

# Sets uids to the user ids of process pid ("real effective saved filesystem"); fails where it does not run.
uids_of() {
  local key rest
  while read -r key rest; do
    if [ "$key" = "Uid:" ]; then
      uids=$rest
      return 0
    fi
  done 2>/dev/null </proc/"$1"/status
  return 1
}

# The user ids of the script.
uids_of $$
script_uids=$uids

# Whether process pid is of the script's user: all its user ids are the script's.
same_user() {
  uids_of "$1" && [ "$uids" = "$script_uids" ]
}

# Whether the job ("pid start") still runs and is of the script's user: what is asked just before each signal.
ours() {
  runs "$1" "$2" && same_user "$1"
}

# A new mark for a run: 128 random bits as hexadecimal digits. Fails where the system gives no random bytes.
new_mark() {
  local mark
  mark=$(od -An -N16 -tx1 /dev/urandom 2>/dev/null | tr -d ' \n') || return 1
  [[ "$mark" =~ ^[0-9a-f]{32}$ ]] || return 1
  echo "$mark"
}

# The environment's list of marks for a command of this run: the marks of the runs the script runs within, and
# this run's.
marks_with_run() {
  echo "${HALVERN_TEST_RUNS:+$HALVERN_TEST_RUNS }$run"
}

# Whether process pid carries this run's mark in the environment it started with.
marked() {
  local entry
  local -a environment
  { mapfile -d '' -t environment </proc/"$1"/environ; } 2>/dev/null || return 1
  for entry in "${environment[@]}"; do
    if [[ "$entry" == HALVERN_TEST_RUNS=* && " ${entry#*=} " == *" $run "* ]]; then
      return 0
    fi
  done
  return 1
}

# Sets found to what of the command still runs and is of the script's user ("pid start" each): the command's first
# program (the job given), every program that carries this run's mark, and what descends from them. A process
# number is taken only where the process under it before and after the look is the same (its start time).
command_processes() {
  local file pid start child task
  local -a queue=() children
  local -A known=()
  found=()
  if ours $1; then
    found+=("$1")
    queue+=("${1% *}")
    known[${1% *}]=1
  fi
  # grep reads the environments in one go; each process it names is looked at again before it counts. It takes the
  # mark on its input, not on its command line, which every user can read.
  # shellcheck disable=SC2013,SC2062 # the patterns come on the input; the names hold no blank
  for file in $(grep -lszxE -f - /proc/[0-9]*/environ <<<"HALVERN_TEST_RUNS=(.* )?$run( .*)?"); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    if [ -n "${known[$pid]:-}" ] || ! read_proc "$pid"; then
      continue
    fi
    start=$proc_start
    if marked "$pid" && same_user "$pid" && runs "$pid" "$start"; then
      found+=("$pid $start")
      queue+=("$pid")
      known[$pid]=1
    fi
  done
  # A child counts where it still names the process as its parent once its start time is read.
  while [ "${#queue[@]}" -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    for task in /proc/"$pid"/task/*/children; do
      children=()
      { read -r -a children <"$task"; } 2>/dev/null || true
      for child in "${children[@]}"; do
        if [ -z "${known[$child]:-}" ] && read_proc "$child" && [ "$proc_parent" = "$pid" ]; then
          start=$proc_start
          if same_user "$child" && runs "$child" "$start"; then
            found+=("$child $start")
            queue+=("$child")
            known[$child]=1
          fi
        fi
      done
    done
  done
}

# The clock in microseconds, in any locale's notation of it.
now_us() {
  now=${EPOCHREALTIME//[!0-9]/}
}

# Whether none of the jobs ("pid start" each) runs within ms milliseconds; it asks every twentieth of a second.
gone_within() {
  local ms=$1 job running now
  shift
  now_us
  local deadline=$((now + ms * 1000))
  while :; do
    running=false
    for job in "$@"; do
      if runs $job; then
        running=true
      fi
    done
    if ! "$running"; then
      return 0
    fi
    now_us
    if [ "$now" -ge "$deadline" ]; then
      return 1
    fi
    sleep 0.05
  done
}

# Ends the jobs ("pid start" each) that still run: SIGTERM, then SIGKILL to those still running after grace
# seconds, and returns once none runs (or a bound has passed after SIGKILL too). A wait that lasts is said on the
# error output.
end_jobs() {
  local grace=$1 what=$2 job
  shift 2
  for job in "$@"; do
    if ours $job; then
      kill -TERM "${job% *}" 2>/dev/null
    fi
  done
  if gone_within 500 "$@"; then
    return 0
  fi
  echo "$me: waiting up to $grace s for $what to end after SIGTERM" >&2
  if gone_within $((grace * 1000 - 500)) "$@"; then
    return 0
  fi
  for job in "$@"; do
    if ours $job; then
      echo "$me: $what (process ${job% *}) did not end within $grace s of SIGTERM, so it gets SIGKILL" >&2
      kill -KILL "${job% *}" 2>/dev/null
    fi
  done
  gone_within 2000 "$@"
}

# Ends the command (its first program is the job given, "pid start") and all it started: SIGTERM to each (and
# SIGCONT to a stopped one, so that it acts on it), then SIGKILL to what still runs grace seconds after its own
# SIGTERM. It looks again every twentieth of a second, so that what starts meanwhile gets its signals too: SIGTERM
# where it starts within grace seconds of the first SIGTERM, SIGKILL at once where it starts later (the command had
# its time to end). It returns once nothing of the command runs (or a bound has passed after SIGKILL too). A wait
# that lasts is said on the error output, and so is what the command left running where it has ended by itself.
end_command() {
  local first=$1 what=$2 grace=$3 job names='' said=false now
  local -A termed=() killed=()
  now_us
  local begun=$now
  # What starts later than window gets no SIGTERM; bound: everything has had its grace and 2 s after SIGKILL.
  local window=$((begun + grace * 1000000))
  local bound=$((window + grace * 1000000 + 2000000))
  command_processes "$first"
  if [ "${#found[@]}" -gt 0 ] && ! runs $first; then
    for job in "${found[@]}"; do
      if runs $job; then
        names+=" $proc_name (process ${job% *})"
      fi
    done
    # Where all have ended since the look, nothing is said.
    if [ -n "$names" ]; then
      echo "$me: $what has ended and left programs running, which are ended now:$names" >&2
    fi
  fi
  while [ "${#found[@]}" -gt 0 ]; do
    now_us
    for job in "${found[@]}"; do
      if [ -n "${killed[$job]:-}" ]; then
        continue
      elif [ -z "${termed[$job]:-}" ] && [ "$now" -lt "$window" ]; then
        if ours $job; then
          kill -TERM "${job% *}" 2>/dev/null
          if [ "$proc_state" = T ]; then
            kill -CONT "${job% *}" 2>/dev/null
          fi
        fi
        # Its grace counts from the moment after its SIGTERM.
        termed[$job]=${EPOCHREALTIME//[!0-9]/}
      elif [ -z "${termed[$job]:-}" ]; then
        killed[$job]=1
        if ours $job; then
          echo "$me: $proc_name (process ${job% *}) of $what appeared only after $what had had $grace s to end" \
            "since SIGTERM, so it gets SIGKILL at once" >&2
          kill -KILL "${job% *}" 2>/dev/null
        fi
      elif [ "$now" -ge $((termed[$job] + grace * 1000000)) ]; then
        killed[$job]=1
        if ours $job; then
          echo "$me: $proc_name (process ${job% *}) of $what did not end within $grace s of SIGTERM," \
            "so it gets SIGKILL" >&2
          kill -KILL "${job% *}" 2>/dev/null
        fi
      fi
    done
    if [ "$now" -ge "$bound" ]; then
      break
    fi
    sleep 0.05
    command_processes "$first"
    now_us
    if ! "$said" && [ "${#found[@]}" -gt 0 ] && [ "$now" -ge $((begun + 500000)) ]; then
      echo "$me: waiting up to $grace s for $what and what it started to end after SIGTERM" >&2
      said=true
    fi
  done
}

# The end of a script whose watchdog (the coprocess watcher) reads what the script reports on descriptor report:
# run on EXIT, it lets the watchdog go and waits until it has ended all it ends, then ends with the script's status.
# The ending is bounded; a second signal does not cut it short.
# shellcheck disable=SC2317 # run by the trap
finish() {
  local status=$?
  trap '' HUP INT TERM
  exec {report}>&-
  wait "$watcher" || true
  exit "$status"
}

# Reports the subshell that runs it, which is about to become the program role names, to the script's watchdog
# on descriptor report.
own() {
  local pid=$BASHPID
  echo "$1 $pid $(start_of "$pid")" >&"$report"
}
