#!/usr/bin/env bash
# Runs every test suite binary of a build directly, each as one process: once in order and once
# shuffled with a printed seed, so that no test relies on another or on a fresh process.
# Usage: scripts/run-suites.sh BUILD_DIR [SEED]
set -uo pipefail
build=$(cd "${1:?build directory}" && pwd)
seed=${2:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}
root=$(cd "$(dirname "$0")/.." && pwd)
export KESTLE_SOURCE_DIR="$root" KESTLE_BINARY_DIR="$build"
# The suites of the script runtime and the data structures run under the collector's checks in
# the sanitizer build, as ctest runs them there.
checks=0
grep -q "KESTLE_GC_CHECKS:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null && checks=1
failed=0
echo "suites in one process: $build, shuffle seed $seed"
for suite in "$build"/tests/kestle_tests_*; do
  [ -x "$suite" ] && [ -f "$suite" ] || continue
  name=$(basename "$suite")
  env=()
  if [ $checks = 1 ] && [[ $name =~ ^kestle_tests_(script|data)$ ]]; then
    env=(KESTLE_GC_TORTURE=1 KESTLE_GC_VERIFY=1)
  fi
  for order in "" "--gtest_shuffle --gtest_random_seed=$seed"; do
    log="$build/tests/$name${order:+.shuffled}.log"
    if (cd "$build/tests" && env "${env[@]}" "$suite" $order >"$log" 2>&1); then
      echo "  $name ${order:-in order}: $(grep -E '^\[  PASSED  \]' "$log" | head -1)"
    else
      echo "  $name ${order:-in order}: FAILED (log: $log)"
      grep -E '^\[  FAILED  \]' "$log" | sort -u | head -20
      tail -5 "$log"
      failed=1
    fi
  done
done
exit $failed
