#!/usr/bin/env bash
# A moderately heavy game beside the same game in LÖVE 11.4: bench/programs/movers_game.kpk
# (2,000 movers of 16 x 16 bouncing off the edges of a 1024 x 768 room and off 24 solid blocks
# from their collision event, turning from an alarm, each drawn with every tenth one's label, and
# a line of text built anew over everything) and bench/game_vs_love/main.lua, which plays it event
# for event (both print the same count of bounces at the end, which the script compares). Both
# run in a 1024 x 768 window under SDL_VIDEODRIVER=offscreen (llvmpipe), pinned to the same two
# cores (CPUS, default 0,1). A program's figure is its CPU time per frame, every thread counted
# (user and system time of the process, llvmpipe's threads included): a run of 2 x FRAMES frames
# less a run of FRAMES, over FRAMES, so that start-up and the first frames' work (the shaders
# llvmpipe compiles, some of them only once a draw has been made a few times) drop out. ROUNDS rounds (default 5) take turns between the programs: each round runs Kestle, LÖVE
# with LuaJIT's interpreter (JIT off, the goal) and LÖVE with its JIT; the script prints each
# one's median and the median of the rounds' ratios, Kestle over LÖVE.
#
# KESTLE_BENCH_COUNT=instructions counts the machine instructions of every thread under
# callgrind instead (FRAMES defaults to 20 then), one round.
#
# Run after building the release preset (love and valgrind are benchmark tools, installed by
# scripts/install-deps.sh):
#   [CPUS=13,14] [ROUNDS=5] [FRAMES=300] [N=2000] [KESTLE_BENCH_COUNT=instructions] bash bench/game_vs_love.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
[ -x "$build/kestle" ] && [ -x "$build/kestle-pack" ] || { echo "build the release preset first" >&2; exit 1; }
command -v love >/dev/null || { echo "love is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
count=${KESTLE_BENCH_COUNT:-time}
[ "$count" = time ] || [ "$count" = instructions ] || { echo "KESTLE_BENCH_COUNT is time or instructions" >&2; exit 1; }
if [ "$count" = instructions ]; then
    command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
    frames=${FRAMES:-20}
else
    frames=${FRAMES:-300}
fi
cpus=${CPUS:-0,1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# llvmpipe keeps the shaders it compiles in a cache on disk, written behind the run: a run may find
# them there or not, and a difference of two runs would count the compiles one of them made. With
# the cache off every run compiles the same shaders in its first frames.
export XDG_RUNTIME_DIR="$work" XDG_DATA_HOME="$work" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export MESA_SHADER_CACHE_DISABLE=true
export N=${N:-2000}
chmod 700 "$work"

"$build/kestle-pack" "$root/bench/programs/movers_game.kpk" -o "$work/data.win" >/dev/null

/usr/bin/python3 - "$root/bench" "$work" "$build/kestle" "$cpus" "$frames" "${ROUNDS:-5}" "$count" <<'PY'
import os, re, statistics, sys

sys.path.insert(0, sys.argv[1])
import process_cost

bench, work, kestle, cpus, frames = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
rounds, instructions = int(sys.argv[6]), sys.argv[7] == "instructions"
if instructions:
    rounds = 1
cores = set()
for part in cpus.split(","):
    low, _, high = part.partition("-")
    cores.update(range(int(low), int(high or low) + 1))
if len(cores) != 2:
    sys.exit(f"CPUS names two cores ({cpus!r})")
# Every run, and every thread of it, on those two cores.
os.sched_setaffinity(0, cores)

def kestle_run(count):
    os.environ["KESTLE_BENCH_FRAMES"] = str(count)
    return [kestle, "-game", f"{work}/data.win"]

def love_run(count, jit):
    os.environ["FRAMES"] = str(count)
    os.environ["JITOFF"] = "0" if jit else "1"
    return ["love", f"{bench}/game_vs_love"]

PROGRAMS = {
    "kestle": lambda count: kestle_run(count),
    "love 11.4, JIT off": lambda count: love_run(count, False),
    "love 11.4, JIT on": lambda count: love_run(count, True),
}

def bounces(name, output):
    found = re.search(r"movers (\d+) bounces (\d+)", output)
    if found is None:
        sys.exit(f"{name} printed no count: {output[-400:]!r}")
    return found.group(0)

def per_frame(name, make):
    """One program's cost of a frame: a run of 2 x frames less a run of frames, over frames, in ms
    (or millions of instructions); and what the long run printed."""
    costs, printed = [], ""
    for count in (frames, 2 * frames):
        cost, output = process_cost.run(make(count), instructions)
        costs.append(cost)
        printed = bounces(name, output)
    return (costs[1] - costs[0]) * 1000.0 / frames, printed

figures = {name: [] for name in PROGRAMS}
for _ in range(rounds):
    printed = {}
    for name, make in PROGRAMS.items():
        figure, printed[name] = per_frame(name, make)
        figures[name].append(figure)
    if len(set(printed.values())) != 1:
        sys.exit(f"the programs played different games: {printed}")

unit = "M instructions" if instructions else "ms CPU"
print(f"movers {os.environ['N']}, {frames} frames, {unit} per frame (every thread), "
      f"{rounds} rounds on cores {cpus}, medians")
mine = figures["kestle"]
print(f"{'kestle':<20} {statistics.median(mine):9.3f}   [{min(mine):.3f}-{max(mine):.3f}]")
for name in ("love 11.4, JIT off", "love 11.4, JIT on"):
    theirs = figures[name]
    ratios = [a / b for a, b in zip(mine, theirs)]
    print(f"{name:<20} {statistics.median(theirs):9.3f}   kestle/love {statistics.median(ratios):5.2f} "
          f"[{min(ratios):.2f}-{max(ratios):.2f}]")
PY
