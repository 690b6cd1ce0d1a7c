#!/usr/bin/env bash
# The collector in a game that allocates every frame (bench/programs/gc_in_a_game.kpk: 1,000
# instances each make a struct, an array and a string every step and drop them, beside 100,000
# structs kept for the whole run), played for 3,000 frames by the engine's own frame loop (no
# "-headless", SDL_VIDEODRIVER=offscreen), once as it is and once with the collector switched off
# by the game (gc_enable(false)). The figures come from the engine's frame log (KESTLE_FRAME_LOG):
# each frame body's time without the wait for the frame period, the collector's time in it, and
# the resident size. The collector's share is the difference between the two runs.
#
# Run after building the release preset:
#   bash bench/gc_in_a_game.sh
# CPUS picks the cores the runs are pinned to (default 6,7: the game thread and the collector's).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
[ -x "$build/kestle" ] && [ -x "$build/kestle-pack" ] || { echo "build the release preset first" >&2; exit 1; }
cpus=${CPUS:-6,7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/kestle-pack" "$root/bench/programs/gc_in_a_game.kpk" -o "$work/data.win"
for mode in on off; do
  (cd "$work" && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KESTLE_BENCH_GC=$mode \
     KESTLE_FRAME_LOG="$work/$mode.log" taskset -c "$cpus" "$build/kestle" -game "$work/data.win" \
     >"$work/$mode.out" 2>&1) || { echo "the run with the collector $mode failed:" >&2; tail -5 "$work/$mode.out" >&2; exit 1; }
done

/usr/bin/python3 - "$work" <<'PY'
import sys

work = sys.argv[1]

def read(mode):
    rows = [tuple(int(x) for x in line.split()) for line in open(f"{work}/{mode}.log")]
    if len(rows) < 3000:
        sys.exit(f"the run with the collector {mode} logged {len(rows)} frames, not 3,000")
    return rows[:3000]

def stats(values):
    ordered = sorted(values)
    p99 = ordered[int(0.99 * (len(ordered) - 1))]
    return sum(values) / len(values), p99, ordered[-1]

def rss(rows, frame):
    return rows[frame - 1][3] / 1024.0

on, off = read("on"), read("off")
print("3,000 frames, 1,000 instances allocating a struct, an array and a string each step, 100,000 kept")
print("(microseconds; 'steady' leaves out the first 300 frames, in which the game builds what it keeps)")
print(f"{'':40}{'mean':>9}{'p99':>8}{'worst':>8}  {'steady mean':>11}{'p99':>8}{'worst':>8}")
rows = (("collector step, collector on", on, lambda r: r[2]),
        ("frame body, collector on", on, lambda r: r[1]),
        ("frame body less the step, collector on", on, lambda r: r[1] - r[2]),
        ("collector step, collector off", off, lambda r: r[2]),
        ("frame body, collector off", off, lambda r: r[1]))
for name, run, value in rows:
    whole, steady = stats([value(r) for r in run]), stats([value(r) for r in run[300:]])
    print(f"{name:40}{whole[0]:9.1f}{whole[1]:8d}{whole[2]:8d}  {steady[0]:11.1f}{steady[1]:8d}{steady[2]:8d}")
on_p99, off_p99 = stats([r[1] for r in on])[1], stats([r[1] for r in off])[1]
print(f"p99 frame, collector on less off: {on_p99 - off_p99:+d} us (goal: at most +1000)")
for name, run in (("collector on", on), ("collector off", off)):
    at300, at3000 = rss(run, 300), rss(run, 3000)
    print(f"resident size, {name:14} frame 300 {at300:8.1f} MB, frame 3,000 {at3000:8.1f} MB, ratio {at3000 / at300:5.2f}"
          + ("   (goal: at most 1.50)" if name == "collector on" else ""))
PY
