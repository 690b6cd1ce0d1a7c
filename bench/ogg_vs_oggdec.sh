#!/bin/bash
# DecompressOgg (bench_ogg_decode) beside `oggdec -R` on the same two-minute 44.1 kHz stereo file
# made with sox and oggenc, in the same run: the CPU time of each decode and their ratio. Both
# decode with libvorbisfile, so what stands above 1 is the engine's own work.
# Usage: bench/ogg_vs_oggdec.sh [BUILD_DIR]   (default build/release; `make bench` first)
set -euo pipefail
build=${1:-build/release}
program="$build/bench/bench_ogg_decode"
[ -x "$program" ] || { echo "build $program first (make bench)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -q -D -n -r 44100 -c 2 -b 16 "$work/tune.wav" synth 120 sine 110-1760 sine 1760-110 vol 0.5
oggenc -Q -o "$work/tune.ogg" "$work/tune.wav"
# The engine's console lines go to standard output, so the figures go to a file of their own.
KESTLE_OGG_FILE="$work/tune.ogg" "$program" --benchmark_out="$work/engine.json" --benchmark_out_format=json \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >/dev/null 2>&1
/usr/bin/python3 - "$work" <<'PY'
import json, os, resource, subprocess, sys
work = sys.argv[1]
engine = [b for b in json.load(open(f"{work}/engine.json"))["benchmarks"] if b.get("aggregate_name") == "median"][0]
unit = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[engine["time_unit"]]
ours = engine["cpu_time"] * unit
times = []
for _ in range(5):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["oggdec", "-Q", "-R", "-o", os.devnull, f"{work}/tune.ogg"], check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    times.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
times.sort()
theirs = times[len(times) // 2]
print(f"two minutes of 44.1 kHz stereo: DecompressOgg {ours:.3f} s CPU, oggdec -R {theirs:.3f} s CPU, "
      f"ratio {ours / theirs:.2f} (goal at most 1.1)")
PY
