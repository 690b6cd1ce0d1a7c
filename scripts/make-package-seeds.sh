#!/usr/bin/env bash
# Rebuilds the seed corpora of the package fuzz targets from the fixture sources in
# tests/packages/, with the release build's kestle-pack: the reader's (damaged ones included),
# the runner's (the packages whose code runs, hostile ones included) and the room and object
# target's (the reader's sound ones). The save target loads its game from the reader's seeds.
# Sources with a debug section also give a .cvdebug seed (the target reads every input as a
# debug-symbol file too). Seeds a fuzz run found (`found_*.seed`, not built from a source) stay.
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
run=tests/fuzz/corpus/package_run_fuzz
mkdir -p "$run"
rm -f "$run"/*.win
for src in tests/packages/*.kpk tests/packages/hostile/*.kpk tests/packages/hostile/stack/*.kpk \
           tests/packages/hostile/played/*.kpk tests/packages/endless/*.kpk; do
  name=$(basename "$src" .kpk)
  case "$src" in
    tests/packages/hostile/stack/*) name="hostile_stack_$name" ;;
    tests/packages/hostile/played/*) name="hostile_played_$name" ;;
    tests/packages/hostile/*) name="hostile_$name" ;;
    tests/packages/endless/*) name="endless_$name" ;;
  esac
  "$pack" "$src" -o "$run/$name.win"
done
echo "make-package-seeds: $(ls "$run" | wc -l) seeds in $run"
rooms=tests/fuzz/corpus/room_object_fuzz
mkdir -p "$rooms"
rm -f "$rooms"/*.win
for src in tests/packages/*.kpk tests/packages/hostile/played/*.kpk; do
  "$pack" "$src" -o "$rooms/$(basename "$src" .kpk).win"
done
echo "make-package-seeds: $(ls "$rooms" | wc -l) seeds in $rooms"
