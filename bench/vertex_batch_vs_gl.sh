#!/bin/bash
# Runs bench_vertex_batch (the batch and a plain GL loop in one program and one run) and prints
# the CPU time per quad of each and their ratio, at 10,000 and 100,000 quads a frame.
# Usage: bench/vertex_batch_vs_gl.sh [BUILD_DIR]   (default build/release; `make bench` first)
set -euo pipefail
build=${1:-build/release}
program="$build/bench/bench_vertex_batch"
[ -x "$program" ] || { echo "build $program first (make bench)" >&2; exit 1; }
json=$(mktemp)
trap 'rm -f "$json"' EXIT
SDL_VIDEODRIVER=offscreen "$program" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$json"
/usr/bin/python3 - "$json" <<'PY'
import json, sys
# Names read "Batch/10000/min_time:1.000_median": the family and the quads a frame are the key.
runs = {"/".join(b["run_name"].split("/")[:2]): b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
for quads in (10000, 100000):
    batch = runs[f"Batch/{quads}"]
    four = runs[f"BatchQuads/{quads}"]
    plain = runs[f"PlainGl/{quads}"]
    per = lambda b: b["cpu_time"] * {"ms": 1e6, "us": 1e3, "ns": 1.0}[b["time_unit"]] / quads
    print(f"{quads:>7} quads a frame: batch {per(batch):7.1f} ns/quad (six vertices), {per(four):7.1f} ns/quad "
          f"(four, indexed), plain GL {per(plain):7.1f} ns/quad, ratios {per(batch) / per(plain):.2f} and "
          f"{per(four) / per(plain):.2f} (goal at most 1.5)")
PY
