# Sourced by the scripts that run the suites. suite_parts BUILD_DIR prints one line a suite,
# "NAME BINARY PART": every part of every suite binary the build lists, the largest binary (most
# tests) first. A binary's main part is named for the binary, another part adds "_PART".
# The build lists its suite binaries (a tree built before may hold others no longer built).
suite_parts() {
  local build=$1 binary part parts binaries=()
  while IFS= read -r binary; do
    [ -x "$binary" ] && [ -f "$binary" ] && binaries+=("$binary")
  done < "$build/tests/suite_binaries.txt"
  [ ${#binaries[@]} -gt 0 ] || return 0
  for binary in $(ls -S "${binaries[@]}"); do
    parts=$(cd "$build/tests" && "$binary" --list-suite-parts | cut -d' ' -f1 | sort -u) ||
      { echo "$binary: its parts could not be listed" >&2; return 1; }
    for part in $parts; do
      if [ "$part" = main ]; then
        echo "$(basename "$binary") $binary $part"
      else
        echo "$(basename "$binary")_$part $binary $part"
      fi
    done
  done
}

# suite_env BUILD_DIR NAME prints the environment a suite runs with, as NAME=VALUE words: the suites
# of the script runtime and the data structures run under the collector's checks in a build that
# has them (the sanitizer build), as ctest runs them there.
suite_env() {
  if [[ $2 =~ ^kestle_tests_(script|data)$ ]] && grep -q "KESTLE_GC_CHECKS:BOOL=ON" "$1/CMakeCache.txt" 2>/dev/null; then
    echo "KESTLE_GC_TORTURE=1 KESTLE_GC_VERIFY=1"
  fi
}
