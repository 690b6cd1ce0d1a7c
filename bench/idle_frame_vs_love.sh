#!/usr/bin/env bash
# An idle game's cost: one empty 640 x 480 room at 60 frames a second (bench/programs/idle_room.kpk)
# under Xvfb, beside LÖVE 11.4 playing ../shared/bench/love-idle/ (an empty game capped at 60 by
# sleeping) under an Xvfb of its own, both at the same time so that they share the machine's load.
# The figure is CPU time (user + system, every thread of the process, llvmpipe's included) over
# wall time: for Kestle read from /proc over SECONDS_TO_PLAY seconds (default 10) after WARMUP_SECONDS
# (default 3) of start-up (shader compiles are slow on a busy machine), for LÖVE as it prints it
# itself. A ratio above 1 means Kestle costs more while idle.
#
# Run after building the release preset (love and xvfb are installed by scripts/install-deps.sh):
#   [BUILD=DIR] [KESTLE=path/to/kestle] [LOVE_GAME=DIR] [ROUNDS=n] bash bench/idle_frame_vs_love.sh
# BUILD is the build tree (default build/release); KESTLE names another build of the engine (a
# before and after in one run); LOVE_GAME the LÖVE game's folder (default ../shared/bench/love-idle
# beside the checkout, or beside the main checkout of a worktree); ROUNDS repeats the pair.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/release}
kestle=${KESTLE:-$build/kestle}
game=${LOVE_GAME:-$root/../shared/bench/love-idle}
# A worktree elsewhere finds ../shared beside the main checkout.
if [ -z "${LOVE_GAME:-}" ] && [ ! -d "$game" ]; then
  common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  [ -n "$common" ] && game="$(dirname "$common")/../shared/bench/love-idle"
fi
rounds=${ROUNDS:-1}
export SECONDS_TO_PLAY=${SECONDS_TO_PLAY:-10} WARMUP_SECONDS=${WARMUP_SECONDS:-3}
[ -x "$kestle" ] && [ -x "$build/kestle-pack" ] || { echo "build the release preset first" >&2; exit 1; }
[ -d "$game" ] || { echo "the LÖVE game is missing ($game; LOVE_GAME names its folder)" >&2; exit 1; }
command -v love >/dev/null || { echo "love is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work"
chmod 700 "$work"
"$build/kestle-pack" "$root/bench/programs/idle_room.kpk" -o "$work/data.win"

# Plays the idle room for WARMUP_SECONDS of start-up and SECONDS_TO_PLAY more, printing the CPU time over
# the wall time of the second stretch. The process's own clock ticks in /proc count every thread.
cat >"$work/kestle_idle.sh" <<'SH'
set -euo pipefail
cd "$1"
SDL_AUDIODRIVER=dummy "$2" -game "$1/data.win" >"$1/kestle.out" 2>&1 &
pid=$!
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
sleep "$WARMUP_SECONDS"
start_cpu=$(cpu); start_wall=$(date +%s.%N)
sleep "$SECONDS_TO_PLAY"
end_cpu=$(cpu); end_wall=$(date +%s.%N)
kill "$pid"; wait "$pid" || true
awk -v c0="$start_cpu" -v c1="$end_cpu" -v w0="$start_wall" -v w1="$end_wall" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { wall = w1 - w0; cpu = (c1 - c0) / hz; printf "kestle idle wall=%.3f s cpu=%.3f s cpu/wall=%.4f\n", wall, cpu, cpu / wall }'
SH

for ((round = 1; round <= rounds; ++round)); do
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/kestle_idle.sh" "$work" "$kestle" >"$work/kestle.txt" 2>&1 &
  kestle_run=$!
  (cd "$game" && xvfb-run -a -s "-screen 0 1024x768x24" love . >"$work/love.txt" 2>&1) &
  love_run=$!
  wait "$kestle_run" || { echo "the engine's run failed:" >&2; cat "$work/kestle.txt" >&2; tail -5 "$work/kestle.out" >&2; exit 1; }
  wait "$love_run" || { echo "LÖVE's run failed:" >&2; cat "$work/love.txt" >&2; exit 1; }
  /usr/bin/python3 - "$work" "$round" <<'PY'
import re, sys

work, round_ = sys.argv[1], sys.argv[2]
def figure(name, pattern):
    text = open(f"{work}/{name}.txt").read()
    match = re.search(pattern + r" .*cpu/wall=([\d.]+)", text)
    if not match:
        sys.exit(f"{name} printed no figure: {text!r}")
    return float(match.group(1))

kestle = figure("kestle", "kestle idle")
love = figure("love", "love11.4 idle")
print(f"round {round_}: cpu/wall  kestle {kestle:6.4f}  love 11.4 {love:6.4f}  kestle/love {kestle / love:5.2f}")
PY
done
