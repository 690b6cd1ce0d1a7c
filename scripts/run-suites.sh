#!/usr/bin/env bash
# Runs every test suite of a build directly, each as one process: once in order and once shuffled
# with a printed seed, so that no test relies on another or on a fresh process. A folder's binary
# holds one suite for each part of its tests (tests/support/suite_part.h): kestle_tests_FOLDER for
# the main part, kestle_tests_FOLDER_gl, _slow and _threads for the others, each run with
# --suite-part. Up to JOBS processes run at once; each result is printed in suite order once all
# have ended.
# With --alone, every test of every suite runs alone in a process of its own instead, so that none
# relies on a test that ran before it: each suite through its binary's --each-test-alone, JOBS
# suites at once sharing JOBS slots for tests (a FIFO of tokens, KESTLE_ALONE_TOKENS), so that one
# suite's last tests leave the idle slots to the next ones. Where a run in order has left its log,
# the suites with the most time in it start first, and each suite's tests longest first
# (KESTLE_ALONE_TIMES), so that no long test starts last.
# Usage: scripts/run-suites.sh [-j JOBS] [--in-order-only | --shuffled-only | --alone] BUILD_DIR [SEED]
set -uo pipefail
jobs=1
orders=(in-order shuffled)
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --in-order-only) orders=(in-order); shift ;;
    --shuffled-only) orders=(shuffled); shift ;;
    --alone) orders=(alone); shift ;;
    *) break ;;
  esac
done
build=$(cd "${1:?build directory}" && pwd)
seed=${2:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}
root=$(cd "$(dirname "$0")/.." && pwd)
export KESTLE_SOURCE_DIR="$root" KESTLE_BINARY_DIR="$build"
source "$root/scripts/suite-parts.sh"

# Where a suite's run in one order writes its log.
log_of() {
  case "$2" in
    shuffled) echo "$build/tests/$1.shuffled.log" ;;
    alone) echo "$build/tests/$1.alone.log" ;;
    *) echo "$build/tests/$1.log" ;;
  esac
}

# The runs of one suite ("NAME BINARY PART"), one after another (a test never runs beside itself);
# each writes its log and an outcome file beside it.
run() {
  local name suite part order env=() flags log
  read -r name suite part <<< "$1"
  read -ra env <<< "$(suite_env "$build" "$name")"
  for order in $run_orders; do
    flags=(--suite-part="$part")
    [ "$order" = shuffled ] && flags+=(--gtest_shuffle --gtest_random_seed="$seed")
    if [ "$order" = alone ]; then
      flags+=(--each-test-alone="$jobs")
      env+=(KESTLE_ALONE_TIMES="$(log_of "$name" in-order)")
    fi
    log=$(log_of "$name" "$order")
    if (cd "$build/tests" && env "${env[@]}" "$suite" "${flags[@]}" >"$log" 2>&1); then
      echo ok >"$log.outcome"
    else
      echo failed >"$log.outcome"
    fi
  done
}
export -f run log_of suite_env
run_orders="${orders[*]}"
export build seed run_orders jobs

# Each binary's parts, as "NAME BINARY PART" lines, the largest binary first (scripts/suite-parts.sh);
# the slow parts run first, so that no long suite runs alone at the end.
listed=$(suite_parts "$build") && [ -n "$listed" ] || { echo "$build: no suites listed"; exit 1; }
mapfile -t suites <<< "$listed"
order=$(printf '%s\n' "${suites[@]}" | grep ' slow$'; printf '%s\n' "${suites[@]}" | grep -v ' slow$')
if [ "$run_orders" = alone ]; then
  echo "each test alone: $build, $jobs at a time"
  tokens="$build/tests/.alone-tokens"
  rm -f "$tokens" && mkfifo "$tokens" || exit 1
  # Held open here for the whole pass, so that the tokens stay in the FIFO between the suites.
  exec 9<>"$tokens"
  printf "%${jobs}s" "" >&9
  export KESTLE_ALONE_TOKENS="$tokens"
  # The suites' times in the order run's logs (gtest's "(N ms total)"), most first; a suite
  # without one keeps its place by size ahead of them.
  order=$(while IFS= read -r suite; do
            ms=$(sed -n 's/^\[==========\] .* ran\. (\([0-9]*\) ms total)$/\1/p' \
                   "$(log_of "${suite%% *}" in-order)" 2>/dev/null)
            echo "${ms:-999999999} $suite"
          done <<< "$order" | sort -s -k1,1nr | cut -d' ' -f2-)
else
  echo "suites in one process: $build, $run_orders, shuffle seed $seed, $jobs at a time"
fi
# The suites open the FIFO by its name; only this shell holds it open on 9 for them.
echo "$order" | xargs -P "$jobs" -I {} bash -c 'run "$0"' {} 9>&-
if [ "$run_orders" = alone ]; then
  exec 9>&-
  rm -f "$tokens"
fi

failed=0
for suite in "${suites[@]}"; do
  name=${suite%% *}
  for order in $run_orders; do
    log=$(log_of "$name" "$order")
    if [ "$(cat "$log.outcome" 2>/dev/null)" = ok ]; then
      echo "  $name $order: $(grep -E '^\[(  PASSED  | ALONE )\]' "$log" | head -1)"
    else
      echo "  $name $order: FAILED (log: $log)"
      grep -E '^\[(  FAILED  | ALONE FAILED )\]' "$log" | sort -u | head -20
      tail -5 "$log"
      failed=1
    fi
    rm -f "$log.outcome"
  done
done
exit $failed
