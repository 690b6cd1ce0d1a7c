#!/usr/bin/env bash
# Runs one step of `make test` and, when KESTLE_STEP_TABLE names a file, adds the step's wall time,
# the processor time (user and system) of everything it ran and its outcome to it
# (scripts/step-table.sh prints that table).
# Usage: scripts/step.sh NAME COMMAND [ARGUMENT...]
set -uo pipefail
name=${1:?step name}
shift
# The processor time of this shell's finished children, in seconds, into the variable named $1:
# the second line of bash's `times`, which must run in this shell (not in a command
# substitution's) to see them.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
children_cpu() {
  times >"$times_file"
  read -r "$1" < <(awk 'NR == 2 { for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
                                  printf "%.2f\n", total }' "$times_file")
}
children_cpu cpu_before
start=$(date +%s.%N)
"$@"
status=$?
end=$(date +%s.%N)
children_cpu cpu_after
if [ -n "${KESTLE_STEP_TABLE:-}" ]; then
  outcome=ok
  [ $status -eq 0 ] || outcome="FAILED ($status)"
  awk -v name="$name" -v a="$start" -v b="$end" -v c="$cpu_before" -v d="$cpu_after" -v outcome="$outcome" \
    'BEGIN { printf "%s\t%.1f\t%.1f\t%s\n", name, b - a, d - c, outcome }' >>"$KESTLE_STEP_TABLE"
fi
exit $status
