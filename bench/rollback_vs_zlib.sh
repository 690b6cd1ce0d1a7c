#!/usr/bin/env bash
# The saved-state checksum (Fletcher-32) beside zlib's adler32 over the same random buffers (4 KiB,
# 64 KiB, 1 MiB), in one run; the goal is at most 1.0x adler32's time at every size.
# Run after `make bench`: bash bench/rollback_vs_zlib.sh
# KESTLE_BENCH_COUNT=instructions counts instructions under callgrind instead (a busy machine).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/release/bench/bench_rollback_checksum"
[ -x "$program" ] || { echo "run make bench first ($program is missing)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "${KESTLE_BENCH_COUNT:-}" = instructions ]; then
    # One pass of each checksum at each size (a zero minimum time runs one iteration), counted inside
    # the two functions only (adler32 is a wrapper of adler32_z).
    for size in 4096 65536 1048576; do
        for name in fletcher32 adler32; do
            valgrind --tool=callgrind --callgrind-out-file="$work/$name.$size" --toggle-collect='Fletcher32*' \
                --toggle-collect='adler32_z' "$program" --benchmark_filter="checksum/$name/$size\$" \
                --benchmark_min_time=0 >/dev/null 2>&1
        done
    done
    /usr/bin/python3 - "$work" <<'PY'
import glob, os, re, sys
work = sys.argv[1]
def total(path):
    for line in open(path):
        if line.startswith("totals:") or line.startswith("summary:"):
            return int(line.split()[1])
    return 0
print(f"{'size':>8} {'fletcher32 Ir':>15} {'adler32 Ir':>12} {'ratio':>7}")
for size in (4096, 65536, 1048576):
    f, a = total(f"{work}/fletcher32.{size}"), total(f"{work}/adler32.{size}")
    print(f"{size:>8} {f:>15} {a:>12} {f / a if a else float('nan'):>7.2f}")
PY
    exit 0
fi

"$program" --benchmark_format=json --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    >"$work/run.json" 2>/dev/null
/usr/bin/python3 - "$work/run.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
best = {}
for r in runs:
    if r.get("aggregate_name") != "median":
        continue
    name, size = r["run_name"].split("/")[1:3]
    best[(name, int(size))] = r["real_time"]
print(f"{'size':>8} {'fletcher32 ns':>14} {'adler32 ns':>11} {'time ratio':>11}")
worst = 0
for size in (4096, 65536, 1048576):
    f, a = best[("fletcher32", size)], best[("adler32", size)]
    worst = max(worst, f / a)
    print(f"{size:>8} {f:>14.0f} {a:>11.0f} {f / a:>11.2f}")
print(f"goal: at most 1.00 at every size; worst {worst:.2f}")
PY
