#!/bin/bash
# The image decoders beside their libraries' own tools on the same files in the same run: JPEG
# beside djpeg (and tjbench's decode figure), GIF beside gif2rgb, PNG beside a plain libpng
# png_read_image loop in bench_decoders itself, and the image as "fioq" and "2zoq" pages beside
# libpng on it as PNG. The image is 2048 x 2048, made here by ImageMagick; figures in MB/s of
# decoded 32-bit pixels (the tools' in MB/s of the same pixel count).
# Usage: bench/decode_vs_tools.sh [BUILD_DIR]   (default build/release; `make bench` first)
set -euo pipefail
build=${1:-build/release}
program="$build/bench/bench_decoders"
[ -x "$program" ] || { echo "build $program first (make bench)" >&2; exit 1; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
CONVERT=/usr/bin/convert
$CONVERT -seed 7 -size 2048x2048 plasma:fractal -blur 0x2 -depth 8 "PNG32:$folder/image.png"
$CONVERT "$folder/image.png" -alpha off -quality 90 "$folder/image.jpg"
$CONVERT "$folder/image.png" -alpha off -colors 256 "$folder/image.gif"
json="$folder/bench.json"
KESTLE_DECODE_FILES="$folder" "$program" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$json"
tj=$(tjbench "$folder/image.jpg" -benchtime 2 -warmup 1 2>/dev/null | awk '/Decompress/{getline; print $2}' | tail -1 || true)
/usr/bin/python3 - "$json" "$folder" "$tj" <<'PY'
import json, subprocess, sys, time
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
folder = sys.argv[2]
pixels_mb = 2048 * 2048 * 4 / 1e6
mbs = lambda name: runs[name]["bytes_per_second"] / 1e6

def tool(args, times=5):
    best = float("inf")
    for _ in range(times):
        start = time.perf_counter()
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - start)
    return pixels_mb / best

djpeg = tool(["djpeg", "-outfile", "/dev/null", f"{folder}/image.jpg"])
gif2rgb = tool(["gif2rgb", "-1", "-o", "/dev/null", f"{folder}/image.gif"])
rows = [
    ("JPEG", mbs("BM_ReadJPEG"), "djpeg", djpeg),
    ("GIF", mbs("BM_ReadGIF"), "gif2rgb", gif2rgb),
    ("PNG", mbs("BM_ReadPNG"), "plain libpng loop", mbs("BM_PlainLibpngLoop")),
    ("fioq", mbs("BM_Fioq"), "libpng on the PNG", mbs("BM_PlainLibpngLoop")),
    ("2zoq", mbs("BM_2zoq"), "libpng on the PNG", mbs("BM_PlainLibpngLoop")),
    ("2zoq", mbs("BM_2zoq"), "bzip2 loop, small", mbs("BM_Bzip2LoopSmall")),
    ("2zoq", mbs("BM_2zoq"), "bzip2 loop", mbs("BM_Bzip2Loop")),
]
for name, ours, other, theirs in rows:
    print(f"{name:5} {ours:8.1f} MB/s   {other:18} {theirs:8.1f} MB/s   time ratio {theirs / ours:5.2f}"
          f" (goal at most {'1.00' if name == 'fioq' else '1.20'})")
if sys.argv[3].strip():
    tj = float(sys.argv[3]) * 4
    print(f"JPEG  {mbs('BM_ReadJPEG'):8.1f} MB/s   tjbench decode     {tj:8.1f} MB/s   time ratio {tj / mbs('BM_ReadJPEG'):5.2f}"
          " (its Megapixels/s x 4)")
print("(the tools' figures include starting their process and writing their output)")
PY
