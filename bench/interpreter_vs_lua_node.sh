#!/usr/bin/env bash
# The interpreter beside Lua 5.4, LuaJIT's interpreter and node without its JIT, on the same ten
# programs (bench/programs/): recursive fib(35), ten million rounds of arithmetic and a branch,
# five million script calls with three arguments, of a script without locals and of one that
# keeps a local, a million string concatenations, a
# million-element array filled by appending and summed, two million rounds of a struct's
# fields read and written, a million rounds of an array's element and a struct's field
# updated in place, and ten rounds of a new million-element array made at its size (arraysum) or
# grown by appending (arraygrow), filled and summed, each round dropping the last one's. Each program runs under `kestle` (built from its .kpk source),
# `lua5.4`, `luajit -joff` and `node --jitless`; every run must print the same result.
#
# Times are processor times (user + system) of the whole process, best of RUNS runs, less the
# best time of an empty program in the same runtime (at least ten runs of it, since a start-up
# varies several times over on a busy machine), so that start-up does not count; fib's argument
# makes it run a third of a second or more in every runtime, so that what is left of that
# variation is small beside its time. Ratios above 1 mean kestle is slower. The last line names
# the worst ratio against Lua 5.4 and against LuaJIT's interpreter. A run that takes longer than
# LIMIT seconds (KESTLE_BENCH_LIMIT, 120 by default) is stopped and shown as longer than the limit.
#
# On a machine too busy for steady times, KESTLE_BENCH_COUNT=instructions counts each run's
# machine instructions under valgrind's callgrind instead (billions, one run each, less the empty
# program's; node left out, whose start-up alone takes minutes there): a figure that does not
# move with the load, though an instruction is not a fixed time.
#
# KESTLE_BENCH_COUNT=work takes out start-up without an empty program: each program also runs at
# three times its size (fib at 37), and its figure is the difference of the two sizes' best
# processor times over the work added (twice the program's, fib's 1.618 times). kestle's start-up
# (some 0.16 s, half of it system time, varying by a quarter from run to run) is larger than some
# programs' own work, and an empty program's best start-up is not the one a program's best run
# paid; the difference of two sizes leaves only the rounds themselves (node left out).
#
# Run after `make` (lua5.4, luajit and valgrind are benchmark tools, installed by
# scripts/install-deps.sh):
#   [KESTLE_BENCH_COUNT=instructions|work] bash bench/interpreter_vs_lua_node.sh [RUNS]
set -euo pipefail
. "$(dirname "$0")/one_core.sh"

root=$(cd "$(dirname "$0")/.." && pwd)
kestle="$root/build/release/kestle"
pack="$root/build/release/kestle-pack"
[ -x "$kestle" ] && [ -x "$pack" ] || { echo "run make first ($kestle is missing)" >&2; exit 1; }
for tool in lua5.4 node luajit; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'gen8 {\n    name "Empty"\n}\n' >"$work/empty.kpk"
"$pack" "$work/empty.kpk" -o "$work/empty.win"
for program in fib loop calls calls_locals strings arrays structs updates arraysum arraygrow; do
    "$pack" "$root/bench/programs/$program.kpk" -o "$work/$program.win"
done

count=${KESTLE_BENCH_COUNT:-time}
[ "$count" = time ] || [ "$count" = instructions ] || [ "$count" = work ] ||
    { echo "KESTLE_BENCH_COUNT is time, instructions or work" >&2; exit 1; }
if [ "$count" = instructions ]; then
    command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
fi

/usr/bin/python3 - "$root/bench/programs" "$work" "$kestle" "${1:-5}" "${KESTLE_BENCH_LIMIT:-120}" "$count" "$pack" <<'PY'
import os, subprocess, sys

sys.path.insert(0, os.path.dirname(sys.argv[1]))
import process_cost
from program_sizes import LARGER, larger

programs, work, kestle, runs, limit = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
instructions = sys.argv[6] == "instructions"
by_work = sys.argv[6] == "work"
PROGRAMS = ("fib", "loop", "calls", "calls_locals", "strings", "arrays", "structs", "updates", "arraysum", "arraygrow")
if by_work:
    for name, (kpk, lua, _) in LARGER.items():
        larger(f"{programs}/{name}.kpk", kpk, f"{work}/{name}_larger.kpk")
        larger(f"{programs}/{name}.lua", lua, f"{work}/{name}_larger.lua")
        subprocess.run([sys.argv[7], f"{work}/{name}_larger.kpk", "-o", f"{work}/{name}_larger.win"], check=True,
                       stdout=subprocess.DEVNULL)
if instructions:
    runs = 1          # the count does not vary between runs
    limit *= 60       # callgrind runs a program some fifty times slower
UNIT = "G" if instructions else "s"

def run(command):
    return process_cost.run(command, instructions, limit)

def best(command, count=runs):
    first, output = run(command)
    if first is None:
        return None, output
    times = [first] + [run(command)[0] for _ in range(count - 1)]
    return min(t for t in times if t is not None), output

def lua_file(name):
    return f"{work}/{name}.lua" if name.endswith("_larger") else f"{programs}/{name}.lua"

runtimes = {
    "kestle": lambda name: [kestle, "-game", f"{work}/{name}.win", "-headless"],
    "lua5.4": lambda name: ["lua5.4", lua_file(name)] if name != "empty" else ["lua5.4", "-e", ""],
    "node": lambda name: ["node", "--jitless", f"{programs}/{name}.js"] if name != "empty" else ["node", "--jitless", "-e", ""],
    # LuaJIT runs the Lua programs with its compiler off: its interpreter alone.
    "luajit": lambda name: ["luajit", "-joff", lua_file(name)] if name != "empty" else ["luajit", "-joff", "-e", ""],
}
if instructions or by_work:
    del runtimes["node"]

def lines_of(output):
    return [line.strip() for line in output.splitlines() if line.strip()]

def printed(expected, lines):
    """Whether the lines hold the expected result, a number as any runtime writes it (LuaJIT
    writes 299999950000000 as 2.9999995e+14)."""
    if expected in lines:
        return True
    try:
        return any(float(line) == float(expected) for line in lines)
    except ValueError:
        return False

def seconds(value):
    return f"{value:.3f}" if value is not None else "-" if instructions else f">{limit:.0f}"

def ratio(a, b):
    return f"{a / b:.2f}" if a is not None and b is not None else ">" + f"{limit / b:.0f}" if b else "-"

if by_work:
    print("processor time of the rounds alone: the difference of two sizes' best times, over the work added")
else:
    start = {runtime: best(command("empty"), max(runs, 10))[0] for runtime, command in runtimes.items()}
    print(f"start-up (subtracted): " + ", ".join(f"{r} {t:.3f} {UNIT}" for r, t in start.items()))
print()
print(f"{'program':<12} {'kestle ' + UNIT:>9} {'lua5.4 ' + UNIT:>9} {'node ' + UNIT:>9} {'luajit ' + UNIT:>9} "
      f"{'kestle/lua':>11} {'kestle/node':>12} {'kestle/luajit':>14}  result")
worst = {"lua5.4": (0.0, ""), "luajit": (0.0, "")}
for name in PROGRAMS:
    times, outputs = {}, {}
    for runtime, command in runtimes.items():
        elapsed, output = best(command(name))
        if by_work and elapsed is not None:
            # (The larger size's output is checked against the other runtimes' as the program's is.)
            larger_elapsed, output = best(command(name + "_larger"))
            elapsed = (larger_elapsed - elapsed) / LARGER[name][2] if larger_elapsed is not None else None
            times[runtime] = max(elapsed, 1e-3) if elapsed is not None else None
        else:
            times[runtime] = max(elapsed - start[runtime], 1e-3) if elapsed is not None else None
        outputs[runtime] = lines_of(output)
    expected = outputs["lua5.4"][-1] if outputs["lua5.4"] else "(none)"
    differing = {runtime: lines for runtime, lines in outputs.items()
                 if times[runtime] is not None and not printed(expected, lines)}
    if differing:
        sys.exit(f"{name}: lua5.4 printed {expected!r}, but not {differing}")
    k, l, n, j = times["kestle"], times["lua5.4"], times.get("node"), times["luajit"]
    for runtime in worst:
        against = times[runtime]
        value = (k if k is not None else limit) / against
        if value > worst[runtime][0]:
            worst[runtime] = (value, name)
    print(f"{name:<12} {seconds(k):>9} {seconds(l):>9} {seconds(n) if 'node' in runtimes else '-':>9} {seconds(j):>9} "
          f"{ratio(k, l):>11} {ratio(k, n):>12} {ratio(k, j):>14}  {expected}")
print()
print("worst: " + ", ".join(f"kestle/{runtime} {value:.2f} ({name})" for runtime, (value, name) in worst.items()))
PY
