#!/usr/bin/env bash
# The steps of `make test` (docs/building-and-testing.md, "How the tests run"), each timed by
# scripts/step.sh. The test runs leave the processor idle while their tests wait for the programs
# and servers they start, so each tree after the first is built beside the runs of the tree before
# it, at a lower priority (nice), taking only the time the tests leave; the sanitizer trees are
# configured beside the release build. A step that fails ends the steps once those beside it end.
# Usage: JOBS=N TEST_JOBS=M scripts/test-steps.sh   (from the top of the tree)
set -uo pipefail
jobs=${JOBS:?JOBS}
test_jobs=${TEST_JOBS:?TEST_JOBS}
step() { bash scripts/step.sh "$@"; }

# Waits for the background steps named by their process ids; fails if any failed.
all_ended_well() {
  local status=0 pid
  for pid in "$@"; do
    wait "$pid" || status=1
  done
  return $status
}

# A tree built beside a test run writes its build's output to build/PRESET-build.log, shown only
# when it fails, so that it does not run through the tests' report.
build_beside() {
  local log=build/$1-build.log
  if ! step "build $1 (beside)" nice -n 10 cmake --build --preset "$1" -j "$jobs" >"$log" 2>&1; then
    tail -40 "$log"
    return 1
  fi
}

step "check floors" /usr/bin/python3 .ci/check-floors || exit 1
step "check names" /usr/bin/python3 .ci/check-names || exit 1
step "check builtin reference" /usr/bin/python3 tools/builtin_names/reference.py --check || exit 1
step "deps" bash scripts/install-deps.sh test || exit 1
step "configure release" cmake --preset release -DKESTLE_TESTS=ON -DKESTLE_BENCH=ON >/dev/null || exit 1

# A tree configured before with another compiler than its preset's names: CMake starts its cache
# again at the switch and drops the preset's settings with it (an unsanitised tree at -O0), so such a
# cache is removed first.
forget_other_compiler() {
  local cache=build/$1/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*$2\$" "$cache"; then
    rm -rf "$cache" "build/$1/CMakeFiles"
  fi
}
forget_other_compiler asan clang++

step "configure asan" cmake --preset asan >/dev/null &
configure_asan=$!
step "configure tsan" cmake --preset tsan >/dev/null &
configure_tsan=$!
step "build release" cmake --build --preset release -j "$jobs"
built=$?
all_ended_well $configure_asan $configure_tsan && [ $built = 0 ] || exit 1

build_beside asan &
build_asan=$!
step "suites release (in order)" bash scripts/run-suites.sh -j "$test_jobs" --in-order-only build/release
passed=$?
all_ended_well $build_asan && [ $passed = 0 ] || exit 1

build_beside tsan &
build_tsan=$!
step "suites asan (shuffled)" bash scripts/run-suites.sh -j "$jobs" --shuffled-only build/asan &&
  step "fuzz seeds asan" ctest --preset asan -j "$test_jobs" -L fuzz
passed=$?
all_ended_well $build_tsan && [ $passed = 0 ] || exit 1

step "ctest tsan" ctest --preset tsan -j "$jobs"
