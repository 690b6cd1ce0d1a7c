#!/usr/bin/env bash
# Runs one step of `make test` and, when KESTLE_STEP_TABLE names a file, adds the step's wall time
# and outcome to it (scripts/step-table.sh prints that table).
# Usage: scripts/step.sh NAME COMMAND [ARGUMENT...]
set -uo pipefail
name=${1:?step name}
shift
start=$(date +%s.%N)
"$@"
status=$?
if [ -n "${KESTLE_STEP_TABLE:-}" ]; then
  end=$(date +%s.%N)
  outcome=ok
  [ $status -eq 0 ] || outcome="FAILED ($status)"
  printf '%s\t%s\t%s\n' "$name" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" "$outcome" \
    >>"$KESTLE_STEP_TABLE"
fi
exit $status
