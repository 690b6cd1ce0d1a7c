#!/usr/bin/env bash
# What the frame profiler's record sites cost: the six interpreter programs of bench/programs/
# (those bench/interpreter_vs_lua_node.sh runs) under three programs, interleaved:
#   off       the normal `kestle` (build/release), the profiler not capturing
#   hookless  `kestle` built with KESTLE_PROFILER_HOOKS off (build/release-hookless, which this
#             script configures and builds, at most -j3), every record site compiled out
#   on        the normal `kestle` with "-profiledump FILE 100000": capture on, no dump during the
#             run (one at its end)
# The profiler records only inside frames, so each program runs as the first step of a one-room
# game (its global initialisation code becomes the step event of the room's one instance, whose
# end step ends the game), played with frames under SDL_VIDEODRIVER=offscreen; the empty program
# is the same game with an empty step.
#
# Times are processor times (user + system) of the whole process, the best of RUNS runs of each
# program at its size and at three times its size (bench/program_sizes.py), the variants taking
# turns; a program's figure is the difference of the two sizes' best times over the work added,
# so that start-up, which varies from run to run more than some programs' own work, drops out. The
# goals, as ratios in the same run: off / hookless <= 1.02 on every program; on / hookless <= 1.5.
# The table comes first and the worst ratios last.
#
# On a busy machine KESTLE_BENCH_COUNT=instructions counts machine instructions under callgrind
# instead (one run each, less the empty game's, whose count does not vary).
#
# Run after `make` (valgrind for the count is installed by scripts/install-deps.sh):
#   [KESTLE_BENCH_COUNT=instructions] bash bench/profiler_overhead.sh [RUNS]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kestle="$root/build/release/kestle"
pack="$root/build/release/kestle-pack"
[ -x "$kestle" ] && [ -x "$pack" ] || { echo "run make first ($kestle is missing)" >&2; exit 1; }
(cd "$root" && cmake --preset release-hookless >/dev/null && cmake --build --preset release-hookless -j 3 --target kestle >/dev/null)
hookless="$root/build/release-hookless/kestle"

count=${KESTLE_BENCH_COUNT:-time}
[ "$count" = time ] || [ "$count" = instructions ] || { echo "KESTLE_BENCH_COUNT is time or instructions" >&2; exit 1; }
if [ "$count" = instructions ]; then
    command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program's global initialisation code as the step event of a room's one instance.
framed() {
    sed '/^glob {$/,/^}$/d' "$1"
    cat <<'KPK'

gen8 {
    name "ProfilerOverhead"
    debug_disabled 0
    rooms 0
}

code vtl_Object_obj_run_Step_2 {
    call game_end 0
    popz.v
    exit
}

object obj_run {
    event 3 0 vtl_GlobalScript_main
    event 3 2 vtl_Object_obj_run_Step_2
}

room "rm_run" {
    size 64 64
    speed 60
    instance 0 0 0 100001
}
KPK
}

printf 'code vtl_GlobalScript_main {\n    exit\n}\n' >"$work/empty.kpk"
framed "$work/empty.kpk" >"$work/empty_framed.kpk"
"$pack" "$work/empty_framed.kpk" -o "$work/empty.win" >/dev/null
for program in fib loop calls strings arrays structs; do
    framed "$root/bench/programs/$program.kpk" >"$work/$program.kpk"
    "$pack" "$work/$program.kpk" -o "$work/$program.win" >/dev/null
    [ "$count" = time ] || continue
    /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1])
from program_sizes import LARGER, larger
larger(sys.argv[2], LARGER[sys.argv[3]][0], sys.argv[4])' "$root/bench" "$root/bench/programs/$program.kpk" "$program" \
        "$work/${program}_larger_source.kpk"
    framed "$work/${program}_larger_source.kpk" >"$work/${program}_larger.kpk"
    "$pack" "$work/${program}_larger.kpk" -o "$work/${program}_larger.win" >/dev/null
done

# The packages are built with debugging: their debugger server opens without waiting for a debugger.
KESTLE_DEBUGGER_WAIT=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work" /usr/bin/python3 - "$work" "$kestle" "$hookless" \
    "${1:-5}" "$count" "$root/bench" <<'PY'
import os, re, sys

sys.path.insert(0, sys.argv[6])
import process_cost
from program_sizes import LARGER

work, kestle, hookless, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
instructions = sys.argv[5] == "instructions"
PROGRAMS = ("fib", "loop", "calls", "strings", "arrays", "structs")
if instructions:
    runs = 1
UNIT = "G" if instructions else "s"

variants = {
    "off": lambda name: [kestle, "-game", f"{work}/{name}.win"],
    "hookless": lambda name: [hookless, "-game", f"{work}/{name}.win"],
    "on": lambda name: [kestle, "-game", f"{work}/{name}.win", "-profiledump", f"{work}/dump.txt", "100000"],
}

def run(command):
    return process_cost.run(command, instructions)

def result_of(output):
    # The program's printed result: the last line that is a number.
    numbers = [line.strip() for line in output.splitlines() if re.fullmatch(r"-?[0-9.e+]+", line.strip())]
    return numbers[-1] if numbers else "?"

def interleaved(name, count):
    """Best time of each variant, the variants taking turns run by run."""
    best, results = {}, {}
    for _ in range(count):
        for variant, command in variants.items():
            value, output = run(command(name))
            best[variant] = min(best.get(variant, value), value)
            results[variant] = result_of(output)
    return best, results

if instructions:
    start, _ = interleaved("empty", 1)
    print("start-up (subtracted): " + ", ".join(f"{v} {t:.3f} {UNIT}" for v, t in start.items()))
else:
    print("processor time of the work alone: the difference of two sizes' best times, over the work added")
print()
print(f"{'program':<8} {'off ' + UNIT:>9} {'hookless ' + UNIT:>11} {'on ' + UNIT:>9} {'off/hookless':>13} {'on/hookless':>12}  result")
worst = {"off": (0.0, ""), "on": (0.0, "")}
for name in PROGRAMS:
    best, results = interleaved(name, runs)
    if len(set(results.values())) != 1:
        sys.exit(f"{name}: the variants printed different results: {results}")
    if instructions:
        net = {v: max(best[v] - start[v], 1e-9) for v in best}
    else:
        larger_best, larger_results = interleaved(name + "_larger", runs)
        if len(set(larger_results.values())) != 1:
            sys.exit(f"{name} at three times its size: the variants printed different results: {larger_results}")
        net = {v: max((larger_best[v] - best[v]) / LARGER[name][2], 1e-9) for v in best}
    ratios = {v: net[v] / net["hookless"] for v in ("off", "on")}
    for v in ratios:
        if ratios[v] > worst[v][0]:
            worst[v] = (ratios[v], name)
    print(f"{name:<8} {net['off']:>9.3f} {net['hookless']:>11.3f} {net['on']:>9.3f} {ratios['off']:>13.3f} "
          f"{ratios['on']:>12.3f}  {results['off']}")
print()
print(f"worst: off/hookless {worst['off'][0]:.3f} ({worst['off'][1]}; goal <= 1.02), "
      f"on/hookless {worst['on'][0]:.3f} ({worst['on'][1]}; goal <= 1.5)")
PY
