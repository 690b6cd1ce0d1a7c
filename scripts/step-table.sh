#!/usr/bin/env bash
# Prints the step table that scripts/step.sh wrote: each step's wall time and the processor time
# (user and system) of what it ran, then their sums.
# Usage: scripts/step-table.sh TABLE
set -euo pipefail
table=${1:?table file}
[ -f "$table" ] || { echo "no steps were timed"; exit 0; }
awk -F'\t' '
  function clock(s) { return sprintf("%d:%04.1f", int(s / 60), s - 60 * int(s / 60)) }
  BEGIN { printf "  %-28s %9s %9s\n", "step", "wall", "cpu" }
  { printf "  %-28s %9s %9s  %s\n", $1, clock($2), clock($3), $4; wall += $2; cpu += $3 }
  END { printf "  %-28s %9s %9s\n", "total", clock(wall), clock(cpu) }' "$table"
