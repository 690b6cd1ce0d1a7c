#!/usr/bin/env bash
# MD5 and SHA-1 throughput of our digests beside md5sum and sha1sum, all over the same 64 MB file
# (CRC-32 both the engine's and zlib's). Run after `make bench`: bash bench/digests_vs_coreutils.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/release/bench/bench_digests"
[ -x "$program" ] || { echo "run make bench first ($program is missing)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/block.bin"
echo "writing a 64 MB file of random bytes"
head -c $((64 << 20)) /dev/urandom >"$file"
cat "$file" >/dev/null # into the page cache, so every tool reads from memory

# Best of five runs of a command-line tool, in MB/s.
tool_rate() {
    local best=0 start end rate
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        "$1" "$file" >/dev/null
        end=$(date +%s%N)
        rate=$(( 64 * 1000000000 / (end - start) ))
        [ "$rate" -gt "$best" ] && best=$rate
    done
    echo "$best"
}

echo "timing md5sum and sha1sum"
md5sum_rate=$(tool_rate md5sum)
sha1sum_rate=$(tool_rate sha1sum)

echo "running $program"
KESTLE_BENCH_FILE="$file" "$program" --benchmark_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true >"$work/ours.json" 2>/dev/null

/usr/bin/python3 - "$work/ours.json" "$md5sum_rate" "$sha1sum_rate" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
ours = {r["run_name"].split("/min_time")[0]: r["bytes_per_second"] / (1 << 20) for r in runs if r.get("aggregate_name") == "median"}
md5sum, sha1sum = float(sys.argv[2]), float(sys.argv[3])
print()
print(f"{'digest':<8} {'ours MB/s':>10} {'coreutils MB/s':>15} {'ours / coreutils':>17}")
print(f"{'crc32':<8} {ours['crc32/zlib']:>10.0f} {'(zlib crc32)':>15} {'':>17}")
print(f"{'md5':<8} {ours['md5/kestle']:>10.0f} {md5sum:>15.0f} {ours['md5/kestle'] / md5sum:>17.2f}")
print(f"{'sha1':<8} {ours['sha1/kestle']:>10.0f} {sha1sum:>15.0f} {ours['sha1/kestle'] / sha1sum:>17.2f}")
PY
