#!/usr/bin/env bash
# A frame of 10,000 moving instances beside the same game in LÖVE 11.4 (../shared/bench/love-step/):
# each instance moves by its speed, wraps at 1024x768 and counts down an alarm that flips its
# direction. Kestle's figure is the whole frame body of bench_frame_instances (the step with its
# event passes and motion, the draw part, the collector's step); LÖVE's is its update loop alone,
# once with LuaJIT's interpreter (JIT off, the goal) and once with its JIT. Ratios above 1 mean
# Kestle is slower. N sets another instance count for both.
#
# Run after `make bench` (love is a benchmark tool, installed by scripts/install-deps.sh):
#   [LOVE_GAME=DIR] bash bench/frame_vs_love.sh
# LOVE_GAME is the LÖVE game's folder (default ../shared/bench/love-step beside the checkout): a
# worktree elsewhere names it.
set -euo pipefail
. "$(dirname "$0")/one_core.sh"

root=$(cd "$(dirname "$0")/.." && pwd)
bench="$root/build/release/bench/bench_frame_instances"
game=${LOVE_GAME:-$root/../shared/bench/love-step}
[ -x "$bench" ] || { echo "run make bench first ($bench is missing)" >&2; exit 1; }
[ -d "$game" ] || { echo "the LÖVE game is missing ($game; LOVE_GAME names its folder)" >&2; exit 1; }
command -v love >/dev/null || { echo "love is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

export N=${N:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# LÖVE wants a runtime folder even without a window.
export XDG_RUNTIME_DIR="$work"
chmod 700 "$work"

"$bench" --benchmark_format=json --benchmark_out="$work/kestle.json" >/dev/null
(cd "$game" && JITOFF=1 love . >"$work/love-interpreter.txt" 2>&1)
(cd "$game" && love . >"$work/love-jit.txt" 2>&1)

/usr/bin/python3 - "$work" <<'PY'
import json, re, sys

work = sys.argv[1]
run = json.load(open(f"{work}/kestle.json"))["benchmarks"][0]
if run.get("error_occurred"):
    sys.exit(f"bench_frame_instances: {run.get('error_message')}")
kestle = run["real_time"]  # milliseconds per frame
assert run["time_unit"] == "ms"

def love(name):
    text = open(f"{work}/{name}.txt").read()
    match = re.search(r"N=(\d+) frames=(\d+) update_total=[\d.]+ ms per_frame=([\d.]+) ms", text)
    if not match:
        sys.exit(f"love printed no figure: {text!r}")
    return int(match.group(1)), float(match.group(3))

count, interpreter = love("love-interpreter")
_, jit = love("love-jit")
print(f"instances {count}")
print(f"kestle frame              {kestle:8.3f} ms")
print(f"love 11.4, JIT off        {interpreter:8.3f} ms   kestle/love {kestle / interpreter:6.2f}")
print(f"love 11.4, JIT on         {jit:8.3f} ms   kestle/love {kestle / jit:6.2f}")
print(f"first mover at ({run['first_x']:.1f}, {run['first_y']:.1f}) after the runs")
PY
