#!/usr/bin/env bash
# What an attached debugger costs running code: the interpreter programs of bench/programs/ (those
# of interpreter_vs_lua_node.sh) played three ways, interleaved: built with the debugger disabled;
# built with it enabled (`debug_disabled 0`, a free port) and played with `kestle-debug` attached
# (empty breakpoint list, resume); and the same with one breakpoint armed in a script the program
# never runs. Every program also carries that script, so the three builds differ only in their
# header. Times are processor times (user + system) of the game's process, best of RUNS runs, less
# the best time of an empty program built and played the same way. The goal: each attached column
# over the disabled one at most 1.05.
#
# On a machine too busy for steady times, KESTLE_BENCH_COUNT=instructions counts the game's machine
# instructions under valgrind's callgrind instead (billions, one run each), a figure that does not
# move with the load.
#
# Run after `make`:
#   [KESTLE_BENCH_COUNT=instructions] bash bench/debugger_overhead.sh [RUNS [PROGRAM...]]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kestle="$root/build/release/kestle"
pack="$root/build/release/kestle-pack"
debug="$root/build/release/tools/debug_client/kestle-debug"
for program in "$kestle" "$pack" "$debug"; do
    [ -x "$program" ] || { echo "run make first ($program is missing)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
never='code vtl_Script_never_run {\n    push.i.e 1\n    popz.i\n}\nscripts {\n    never_run vtl_Script_never_run\n}\n'
for program in empty fib loop calls calls_locals strings arrays structs; do
    if [ "$program" = empty ]; then
        printf 'gen8 {\n    name "Empty"\n}\n' >"$work/source.kpk"
    else
        cp "$root/bench/programs/$program.kpk" "$work/source.kpk"
    fi
    printf "$never" >>"$work/source.kpk"
    cp "$work/source.kpk" "$work/${program}_off.kpk"
    cp "$work/source.kpk" "$work/${program}_on.kpk"
    if grep -q '^gen8' "$work/source.kpk"; then
        sed -i "s/^gen8 {/gen8 {\n    debug_disabled 0\n    debugger_port $port/" "$work/${program}_on.kpk"
    else
        printf 'gen8 {\n    debug_disabled 0\n    debugger_port %s\n}\n' "$port" >>"$work/${program}_on.kpk"
    fi
    "$pack" "$work/${program}_off.kpk" -o "$work/${program}_off.win"
    "$pack" "$work/${program}_on.kpk" -o "$work/${program}_on.win"
done

/usr/bin/python3 - "$work" "$kestle" "$debug" "$port" "${1:-5}" "${KESTLE_BENCH_COUNT:-time}" "$root/bench" "${@:2}" <<'PY'
import os, re, subprocess, sys, tempfile, threading

sys.path.insert(0, sys.argv[7])
import process_cost

work, kestle, debug, port, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
instructions = sys.argv[6] == "instructions"
if instructions:
    runs = 1  # the count does not vary between runs
UNIT = "G" if instructions else "s"
PROGRAMS = tuple(sys.argv[8:]) or ("fib", "loop", "calls", "calls_locals", "strings", "arrays", "structs")
WAYS = ("off", "attached", "breakpoint")

def run(name, way, attempts=3):
    """One run: the game's own processor seconds (or billions of instructions) and its output. The
    debugger attaches at the port the game prints ("[DbgServer]N"): the package's port may be
    taken for a moment after the last run, and the server then opens on the next one."""
    package = f"{work}/{name}_{'off' if way == 'off' else 'on'}.win"
    environment = dict(os.environ, KESTLE_DEBUGGER_WAIT="0" if way == "off" else "1")
    command = process_cost.counted([kestle, "-game", package, "-headless"], instructions)
    errors = tempfile.TemporaryFile()
    game = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors, env=environment)
    lines = []
    debuggers = []
    def watch_output():
        for line in iter(game.stdout.readline, b""):
            lines.append(line)
            opened = re.match(rb"\[DbgServer\](\d+)", line)
            if opened and way != "off" and not debuggers:
                arguments = [debug, opened.group(1).decode(), "600"] + (["never_run"] if way == "breakpoint" else [])
                debuggers.append(subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    reader = threading.Thread(target=watch_output)
    reader.start()
    _, status, usage = os.wait4(game.pid, 0)
    reader.join()
    output = b"".join(lines).decode()
    if way != "off" and (not debuggers or debuggers[0].wait(timeout=60) != 0):
        # (The debugger's connection can lose a race with a game that ends: run again.)
        if attempts > 1:
            return run(name, way, attempts - 1)
        sys.exit(f"kestle-debug could not attach to {name}")
    return process_cost.cost(f"{name} ({way})", status, usage, errors, instructions), output

def best(name, count=runs):
    """Best of the runs of each way, the ways interleaved run by run."""
    times = {way: [] for way in WAYS}
    outputs = {}
    for _ in range(count):
        for way in WAYS:
            elapsed, outputs[way] = run(name, way)
            times[way].append(elapsed)
    # The program's result: the lines that are numbers alone (the engine's own lines are not).
    results = {way: [line.strip() for line in output.splitlines() if re.fullmatch(r"-?[0-9.e+]+", line.strip())]
               for way, output in outputs.items()}
    if len({tuple(r) for r in results.values()}) != 1:
        sys.exit(f"{name}: the ways printed different results: {results}")
    return {way: min(t) for way, t in times.items()}, results["off"]

start, _ = best("empty", runs if instructions else max(runs, 10))
print("start-up (subtracted): " + ", ".join(f"{way} {t:.3f} {UNIT}" for way, t in start.items()))
print()
print(f"{'program':<13} {'off ' + UNIT:>8} {'attached ' + UNIT:>11} {'breakpoint ' + UNIT:>13} {'attached/off':>13} {'breakpoint/off':>15}")
worst = (0.0, "")
for name in PROGRAMS:
    times, result = best(name)
    net = {way: max(times[way] - start[way], 1e-3) for way in WAYS}
    attached, breakpoint = net["attached"] / net["off"], net["breakpoint"] / net["off"]
    worst = max(worst, (max(attached, breakpoint), name))
    print(f"{name:<13} {net['off']:>8.3f} {net['attached']:>11.3f} {net['breakpoint']:>13.3f} "
          f"{attached:>13.3f} {breakpoint:>15.3f}  {' '.join(result)}")
print()
print(f"worst: {worst[0]:.3f} ({worst[1]}); goal <= 1.05")
PY
