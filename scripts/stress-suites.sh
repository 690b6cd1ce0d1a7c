#!/usr/bin/env bash
# Runs suites again and again under load, to catch the tests that fail only now and then (a race
# with a display, a server or a child process that a quiet machine always wins). Each of RUNS
# rounds runs the chosen suites one after another, COPIES copies of each at once, each copy
# shuffled with a seed of its own, every process pinned to CORES; at the end it prints each test
# that failed, how often, and the suite and seed of each failure (the seed replays the order:
# --gtest_shuffle --gtest_random_seed=SEED). CI's machine has two cores and a busy neighbour, so
# the default is two copies on two cores. Without SUITE names it runs every suite of the build
# (the names scripts/run-suites.sh prints: kestle_tests_FOLDER, kestle_tests_FOLDER_PART).
# Logs go to BUILD_DIR/stress/. The status is 0 when no test failed.
# Usage: scripts/stress-suites.sh [-n RUNS] [-k COPIES] [-c CORES] [-f GTEST_FILTER] BUILD_DIR [SUITE ...]
set -uo pipefail
runs=20
copies=2
cores=0,1
filter=
while getopts "n:k:c:f:" option; do
  case "$option" in
    n) runs=$OPTARG ;;
    k) copies=$OPTARG ;;
    c) cores=$OPTARG ;;
    f) filter=$OPTARG ;;
    *) sed -n 's/^# Usage: //p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "${1:?build directory}" && pwd)
shift
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/suite-parts.sh"
export KESTLE_SOURCE_DIR="$root" KESTLE_BINARY_DIR="$build"

listed=$(suite_parts "$build") && [ -n "$listed" ] || { echo "$build: no suites listed"; exit 1; }
chosen=()
while IFS= read -r suite; do
  name=${suite%% *}
  if [ $# -eq 0 ]; then
    chosen+=("$suite")
  else
    for wanted in "$@"; do [ "$wanted" = "$name" ] && chosen+=("$suite"); done
  fi
done <<< "$listed"
[ ${#chosen[@]} -gt 0 ] || { echo "stress: no suite of $build is named $*"; exit 1; }

logs="$build/stress"
rm -rf "$logs" && mkdir -p "$logs"
echo "stress: ${#chosen[@]} suites of $build, $runs rounds of $copies copies at once on cores $cores; logs in $logs"
start=$(date +%s)
for round in $(seq 1 "$runs"); do
  for suite in "${chosen[@]}"; do
    read -r name binary part <<< "$suite"
    read -ra env <<< "$(suite_env "$build" "$name")"
    pids=()
    for copy in $(seq 1 "$copies"); do
      seed=$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))
      flags=(--suite-part="$part" --gtest_shuffle --gtest_random_seed="$seed")
      [ -n "$filter" ] && flags+=(--gtest_filter="$filter")
      log="$logs/$name.r$round.c$copy.s$seed.log"
      (cd "$build/tests" && env "${env[@]}" taskset -c "$cores" "$binary" "${flags[@]}" >"$log" 2>&1 ||
         echo "exit status $?" >>"$log.failed") &
      pids+=($!)
    done
    wait "${pids[@]}"
  done
  echo "stress: round $round of $runs ended after $(( $(date +%s) - start )) s;" \
       "$(ls "$logs" | grep -c '\.failed$') failed runs so far"
done

# A failed run names its tests in gtest's summary; one that ended without a summary (a crash, a
# hang's kill) is reported by its status alone.
for marker in "$logs"/*.failed; do
  [ -e "$marker" ] || continue
  log=${marker%.failed}
  tests=$(sed -n 's/^\[  FAILED  \] \([A-Za-z_][^ ,]*\.[^ ,]*\).*/\1/p' "$log" | sort -u)
  [ -n "$tests" ] || tests="(no summary: $(cat "$marker"))"
  while IFS= read -r test; do printf '%s\t%s\n' "$test" "$(basename "$log" .log)"; done <<< "$tests"
done | sort | awk -F'\t' '
  { count[$1]++; where[$1] = where[$1] "\n    " $2 }
  END { for (t in count) printf "%d  %s%s\n", count[t], t, where[t] }' > "$logs/summary.txt"
if [ -s "$logs/summary.txt" ]; then
  echo "stress: tests that failed (times, then each run: suite.round.copy.seed):"
  cat "$logs/summary.txt"
  exit 1
fi
echo "stress: no test failed in $runs rounds ($(( $(date +%s) - start )) s)"
