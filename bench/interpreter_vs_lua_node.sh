#!/usr/bin/env bash
# The interpreter beside Lua 5.4 and node without its JIT, on the same three programs
# (bench/programs/): recursive fib(30), ten million rounds of arithmetic and a branch, and five
# million script calls with three arguments. Each program runs under `kestle` (built from its
# .kpk source), `lua5.4` and `node --jitless`; every run must print the same result.
#
# Times are processor times (user + system) of the whole process, best of RUNS runs, less the
# best time of an empty program in the same runtime, so that start-up does not count. Ratios
# above 1 mean kestle is slower.
#
# Run after `make` (lua5.4 and luajit are benchmark tools, installed by scripts/install-deps.sh):
#   bash bench/interpreter_vs_lua_node.sh [RUNS]
set -euo pipefail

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
for program in fib loop calls; do
    "$pack" "$root/bench/programs/$program.kpk" -o "$work/$program.win"
done

/usr/bin/python3 - "$root/bench/programs" "$work" "$kestle" "${1:-5}" <<'PY'
import os, subprocess, sys

programs, work, kestle, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def run(command):
    """Runs once; answers (processor seconds, output)."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    output = process.stdout.read().decode()
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"{' '.join(command)} failed with status {status}")
    return usage.ru_utime + usage.ru_stime, output

def best(command):
    times, outputs = zip(*(run(command) for _ in range(runs)))
    return min(times), outputs[0]

runtimes = {
    "kestle": lambda name: [kestle, "-game", f"{work}/{name}.win", "-headless"],
    "lua5.4": lambda name: ["lua5.4", f"{programs}/{name}.lua"] if name != "empty" else ["lua5.4", "-e", ""],
    "node": lambda name: ["node", "--jitless", f"{programs}/{name}.js"] if name != "empty" else ["node", "--jitless", "-e", ""],
    # LuaJIT runs the Lua programs with its compiler off: its interpreter alone.
    "luajit": lambda name: ["luajit", "-joff", f"{programs}/{name}.lua"] if name != "empty" else ["luajit", "-joff", "-e", ""],
}

def lines_of(output):
    return [line.strip() for line in output.splitlines() if line.strip()]
start = {runtime: best(command("empty"))[0] for runtime, command in runtimes.items()}
print(f"start-up (subtracted): " + ", ".join(f"{r} {t:.3f} s" for r, t in start.items()))
print()
print(f"{'program':<8} {'kestle s':>9} {'lua5.4 s':>9} {'node s':>9} {'luajit s':>9} "
      f"{'kestle/lua':>11} {'kestle/node':>12} {'kestle/luajit':>14}  result")
for name in ("fib", "loop", "calls"):
    times, outputs = {}, {}
    for runtime, command in runtimes.items():
        seconds, output = best(command(name))
        times[runtime] = max(seconds - start[runtime], 1e-3)
        outputs[runtime] = lines_of(output)
    expected = outputs["lua5.4"][-1] if outputs["lua5.4"] else "(none)"
    differing = {runtime: lines for runtime, lines in outputs.items() if expected not in lines}
    if differing:
        sys.exit(f"{name}: lua5.4 printed {expected!r}, but not {differing}")
    k, l, n, j = times["kestle"], times["lua5.4"], times["node"], times["luajit"]
    print(f"{name:<8} {k:>9.3f} {l:>9.3f} {n:>9.3f} {j:>9.3f} {k / l:>11.2f} {k / n:>12.2f} {k / j:>14.2f}  {expected}")
PY
