#!/usr/bin/env bash
# The rollback figures beside their anchors, in one run on one core: a save and a load of the game
# state beside a memcpy of its bytes (bench_rollback_state, 100 and 1,000 instances of 20 variables;
# goals at most 5x and 10x), a rollback of 8 frames beside 8 plain frames of the same game
# (bench_rollback_frames, goal at most 1.5x) and a networked peer's frame beside a one-player frame
# (bench_rollback_session, two peers on loopback with an input delay of 2, goal at most 2x). Each
# program runs ROUNDS times (default 5), the programs taking turns, and each figure is the median of
# the rounds' ratios. Run after `make bench`: bash bench/rollback_figures.sh
# KESTLE_BENCH_COUNT=instructions counts one round of each state operation under callgrind instead:
# instructions per instance and per variable, and the ratios of the counts.
set -euo pipefail
source "$(dirname "$0")/one_core.sh"

root=$(cd "$(dirname "$0")/.." && pwd)
bench="$root/build/release/bench"
for program in bench_rollback_state bench_rollback_frames bench_rollback_session; do
    [ -x "$bench/$program" ] || { echo "run make bench first ($bench/$program is missing)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "${KESTLE_BENCH_COUNT:-}" = instructions ]; then
    # A zero minimum time runs one iteration of each, after the ring or the two states were made.
    for args in 100/20 1000/20 100/0; do
        for round in Save:SaveWithChecksum Load:LoadOverTheLiveInstances Copy:CopyOfTheSameBytes; do
            function=${round%%:*}Round
            name=${round#*:}
            valgrind --tool=callgrind --callgrind-out-file="$work/${round%%:*}.${args/\//_}" \
                --toggle-collect="*${function}*" "$bench/bench_rollback_state" \
                --benchmark_filter="^$name/$args(/manual_time)?\$" --benchmark_min_time=0 >/dev/null 2>&1
        done
    done
    /usr/bin/python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def total(name):
    for line in open(f"{work}/{name}"):
        if line.startswith("totals:") or line.startswith("summary:"):
            return int(line.split()[1])
    return 0
print("(callgrind replaces memcpy with a plain loop: the copy counts stand beside the others only for scale)")
print(f"{'instances':>9} {'copy Ir':>10} {'save Ir':>11} {'save/copy':>9} {'load Ir':>11} {'load/copy':>9} {'save Ir/inst':>12} {'load Ir/inst':>12}")
for n in (100, 1000):
    c, s, l = total(f"Copy.{n}_20"), total(f"Save.{n}_20"), total(f"Load.{n}_20")
    print(f"{n:>9} {c:>10} {s:>11} {s / c:>9.1f} {l:>11} {l / c:>9.1f} {s / n:>12.0f} {l / n:>12.0f}")
s0, l0 = total("Save.100_0"), total("Load.100_0")
s20, l20 = total("Save.100_20"), total("Load.100_20")
print(f"per variable (100 instances, 20 variables less none): save {(s20 - s0) / 2000:.0f} Ir, load {(l20 - l0) / 2000:.0f} Ir;"
      f" the record alone: save {s0 / 100:.0f} Ir, load {l0 / 100:.0f} Ir an instance")
PY
    exit 0
fi

rounds=${ROUNDS:-5}
for round in $(seq "$rounds"); do
    "$bench/bench_rollback_state" --benchmark_filter='/(100|1000)/20' --benchmark_format=json >"$work/state.$round.json" 2>/dev/null
    "$bench/bench_rollback_frames" --benchmark_format=json >"$work/frames.$round.json" 2>/dev/null
    "$bench/bench_rollback_session" --benchmark_format=json >"$work/session.$round.json" 2>/dev/null
done
/usr/bin/python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
def runs(name, round):
    return json.load(open(f"{work}/{name}.{round}.json"))["benchmarks"]
ratios = {}
for r in range(1, rounds + 1):
    times = {b["name"].replace("/manual_time", ""): b["real_time"] for b in runs("state", r)}
    for n in (100, 1000):
        copy = times[f"CopyOfTheSameBytes/{n}/20"]
        ratios.setdefault(f"save {n} / memcpy", []).append(times[f"SaveWithChecksum/{n}/20"] / copy)
        ratios.setdefault(f"load {n} / memcpy", []).append(times[f"LoadOverTheLiveInstances/{n}/20"] / copy)
        ratios.setdefault(f"memcpy {n} ns", []).append(copy)
        ratios.setdefault(f"save {n} ns", []).append(times[f"SaveWithChecksum/{n}/20"])
        ratios.setdefault(f"load {n} ns", []).append(times[f"LoadOverTheLiveInstances/{n}/20"])
    for b in runs("frames", r):
        key = "/".join(b["name"].split("/")[:2])
        ratios.setdefault(f"{key} ratio", []).append(b["ratio"])
        ratios.setdefault(f"{key} rollback us", []).append(b["rollback_us"])
        ratios.setdefault(f"{key} plain us", []).append(b["plain_us"])
    for b in runs("session", r):
        ratios.setdefault("peer / one player", []).append(b["ratio"])
        ratios.setdefault("peer us", []).append(b["peer_us"])
        ratios.setdefault("one player us", []).append(b["one_player_us"])
        ratios.setdefault("peer save us", []).append(b["save_us"])
for name, values in ratios.items():
    print(f"{name:<40} median {statistics.median(values):10.2f}   rounds {' '.join(f'{v:.2f}' for v in values)}")
PY
