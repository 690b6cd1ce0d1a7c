#!/usr/bin/env bash
# Rebuilds the seed corpus of the package fuzz target from the fixture sources in
# tests/packages/ (damaged ones included), with the release build's kestle-pack.
# Sources with a debug section also give a .cvdebug seed (the target reads every input as a
# debug-symbol file too).
set -euo pipefail
cd "$(dirname "$0")/.."
pack=build/release/kestle-pack
cmake --preset release >/dev/null
cmake --build --preset release --target kestle-pack >/dev/null
out=tests/fuzz/corpus/package_fuzz
mkdir -p "$out"
rm -f "$out"/*.win "$out"/*.cvdebug
for src in tests/packages/*.kpk tests/packages/broken/*.kpk; do
  name=$(basename "$src" .kpk)
  case "$src" in tests/packages/broken/*) name="broken_$name" ;; esac
  "$pack" "$src" -o "$out/$name.win"
done
echo "make-package-seeds: $(ls "$out" | wc -l) seeds in $out"
