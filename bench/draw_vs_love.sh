#!/usr/bin/env bash
# 10,000 moving 2 x 2 sprites a frame, each drawn by its own call, for 300 frames in an 800 x 600
# window under SDL_VIDEODRIVER=offscreen (llvmpipe), beside the same drawing in LÖVE 11.4
# (bench/draw_vs_love/, love.graphics.draw with a Quad, which LÖVE batches into one draw call as
# the engine's vertex batch does). Each program's figure is its CPU time per frame: user and
# system time of the process, llvmpipe's threads included, start-up left out. LÖVE measures it
# itself (os.clock from its first frame); for Kestle (bench/programs/draw_sprites.kpk) it is the
# difference between a run of 300 frames and a run of 1, over 300. LÖVE runs with LuaJIT's
# interpreter (JIT off, the goal) and with its JIT. N sets another sprite count for both.
#
# Run after building the release preset (love is a benchmark tool, from scripts/install-deps.sh):
#   bash bench/draw_vs_love.sh
# CPUS picks the cores every run is pinned to (default 2-7).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
[ -x "$build/kestle" ] && [ -x "$build/kestle-pack" ] || { echo "build the release preset first" >&2; exit 1; }
command -v love >/dev/null || { echo "love is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
export N=${N:-10000}
frames=300
cpus=${CPUS:-2-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work"
chmod 700 "$work"

"$build/kestle-pack" "$root/bench/programs/draw_sprites.kpk" -o "$work/data.win"
# CPU seconds (user + system, the children's rusage) of one run of the game for that many frames.
kestle_cpu() {
  (cd "$work" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KESTLE_BENCH_FRAMES="$1" /usr/bin/python3 -c '
import resource, subprocess, sys
with open(sys.argv[1], "w") as out:
    code = subprocess.run(sys.argv[2:], stdout=out, stderr=subprocess.STDOUT).returncode
used = resource.getrusage(resource.RUSAGE_CHILDREN)
print(used.ru_utime + used.ru_stime)
sys.exit(code)' "$work/kestle.$1.out" taskset -c "$cpus" "$build/kestle" -game "$work/data.win") \
    || { echo "the game failed:" >&2; tail -5 "$work/kestle.$1.out" >&2; exit 1; }
}
one=$(kestle_cpu 1)
many=$(kestle_cpu $((frames + 1)))
(cd "$root/bench/draw_vs_love" && SDL_VIDEODRIVER=offscreen FRAMES=$frames JITOFF=1 taskset -c "$cpus" love . \
   >"$work/love-interpreter.txt" 2>&1)
(cd "$root/bench/draw_vs_love" && SDL_VIDEODRIVER=offscreen FRAMES=$frames taskset -c "$cpus" love . \
   >"$work/love-jit.txt" 2>&1)

/usr/bin/python3 - "$work" "$one" "$many" "$frames" <<'PY'
import re, sys

work, one, many, frames = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
kestle = (many - one) * 1000.0 / frames

def love(name):
    text = open(f"{work}/{name}.txt").read()
    match = re.search(r"N=(\d+) frames=(\d+) cpu_per_frame=([\d.]+) ms", text)
    if not match:
        sys.exit(f"love printed no figure: {text!r}")
    return int(match.group(1)), float(match.group(3))

count, interpreter = love("love-interpreter")
_, jit = love("love-jit")
print(f"sprites {count}, {frames} frames, CPU time per frame (user + system, every thread)")
print(f"kestle                    {kestle:8.3f} ms")
print(f"love 11.4, JIT off        {interpreter:8.3f} ms   kestle/love {kestle / interpreter:6.2f}")
print(f"love 11.4, JIT on         {jit:8.3f} ms   kestle/love {kestle / jit:6.2f}")
PY
