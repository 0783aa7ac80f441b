# Sourced by setup.sh and test.sh: prints, after each step, its wall time and
# the processor time (user + system) of the programs it ran, so a slow run
# shows which step took the time and whether it waited or worked.
# QM_PHASE_LOG names a file that also receives the lines.

# The processor time of this shell's finished children, in clock ticks, read
# without a subshell (a subshell has children of its own).
qm_children_ticks() {
  local stat rest
  read -r stat </proc/$$/stat
  rest="${stat##*) }" # the fields after the program's name
  read -r -a QM_STAT_FIELDS <<<"$rest"
  # cutime and cstime are the 16th and 17th fields, the 14th and 15th after the name
  QM_CHILD_TICKS=$((QM_STAT_FIELDS[13] + QM_STAT_FIELDS[14]))
}

qm_phase_begin() {
  QM_PHASE_WALL0=$SECONDS
  qm_children_ticks
  QM_PHASE_TICKS0=$QM_CHILD_TICKS
  # the whole script's start, for qm_phase_total
  QM_TOTAL_WALL0="${QM_TOTAL_WALL0:-$QM_PHASE_WALL0}"
  QM_TOTAL_TICKS0="${QM_TOTAL_TICKS0:-$QM_PHASE_TICKS0}"
}

qm_phase_line() {
  local line
  qm_children_ticks
  line="$(printf '[time] %-14s %5d s wall %6d s cpu  (load %s)' "$1" "$((SECONDS - $2))" \
    "$(((QM_CHILD_TICKS - $3) / $(getconf CLK_TCK)))" "$(cut -d' ' -f1-3 /proc/loadavg)")"
  echo "$line"
  if [ -n "${QM_PHASE_LOG:-}" ]; then echo "$line" >>"$QM_PHASE_LOG"; fi
}

# Usage: qm_phase_end <name>; the next step begins at once.
qm_phase_end() {
  qm_phase_line "$1" "$QM_PHASE_WALL0" "$QM_PHASE_TICKS0"
  qm_phase_begin
}

# The whole script so far.
qm_phase_total() {
  qm_phase_line total "$QM_TOTAL_WALL0" "$QM_TOTAL_TICKS0"
}
