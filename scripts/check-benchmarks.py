#!/usr/bin/python3
"""Runs every benchmark program of a build tree once, to check that each still runs and that its
report parses: `make check-bench` (after `make test` in .ci/run) calls it.

Each program runs with KESTLE_BENCH_CHECK=1 (bench/bench_main.h: one short pass, whatever minimum
time or iteration count a benchmark sets) and --benchmark_min_time=0, writing its report as CSV on
standard output and as JSON into a file (--benchmark_out): a program fails the check when it does
not end with status 0 within the time limit, when its standard output is not one CSV table (a
header, then rows of as many fields), when its JSON does not parse, when the two do not name the
same runs, or when a run reports an error (a benchmark that skipped its work). The inputs some
benchmarks read are made here, small: images (ImageMagick) and an Ogg Vorbis file (sox, oggenc).

Usage: scripts/check-benchmarks.py [-j JOBS] BUILD_DIR
"""
import argparse
import concurrent.futures
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import time

# Programs under bench/ that are no benchmark programs of the library: drivers of the comparison
# scripts, which take their own arguments.
DRIVERS = {
    "bench_http_client": "the HTTP driver of bench/http_vs_curl.sh, given a list of URLs",
}
# A program that runs longer than this is stopped and fails.
LIMIT_SECONDS = 300


def make_inputs(folder):
    """The files the decoder and Ogg benchmarks read, and the environment that names them."""
    images = os.path.join(folder, "images")
    os.makedirs(images)
    png = os.path.join(images, "image.png")
    subprocess.run(["convert", "-seed", "7", "-size", "64x64", "plasma:fractal", "-depth", "8", "PNG32:" + png],
                   check=True)
    subprocess.run(["convert", png, "-alpha", "off", "-quality", "90", os.path.join(images, "image.jpg")], check=True)
    subprocess.run(["convert", png, "-alpha", "off", "-colors", "256", os.path.join(images, "image.gif")], check=True)
    wav = os.path.join(folder, "tune.wav")
    ogg = os.path.join(folder, "tune.ogg")
    subprocess.run(["sox", "-q", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"],
                   check=True)
    subprocess.run(["oggenc", "-Q", "-o", ogg, wav], check=True)
    return {"KESTLE_DECODE_FILES": images, "KESTLE_OGG_FILE": ogg}


def problems_of(stdout, json_path):
    """What is wrong with a program's two reports; empty when nothing is."""
    rows = list(csv.reader(io.StringIO(stdout)))
    if not rows or rows[0][:2] != ["name", "iterations"]:
        return ["standard output does not start with the CSV header: " + repr(stdout[:120])]
    header, rows = rows[0], rows[1:]
    found = [f"a CSV row of {len(row)} fields, not {len(header)}: {row[:3]}" for row in rows if len(row) != len(header)]
    if not rows:
        found.append("no CSV rows")
    failed = header.index("error_occurred") if "error_occurred" in header else None
    for row in rows:
        if failed is not None and len(row) == len(header) and row[failed] == "true":
            found.append(f"{row[0]} reports an error: {row[failed + 1]}")
    try:
        with open(json_path) as report:
            runs = json.load(report)["benchmarks"]
    except (OSError, ValueError, KeyError) as error:
        return found + [f"the JSON report does not read: {error}"]
    for run in runs:
        if run.get("error_occurred"):
            found.append(f"{run['name']} reports an error in JSON: {run.get('error_message')}")
    if sorted(run["name"] for run in runs) != sorted(row[0] for row in rows):
        found.append("the CSV and JSON reports name different runs")
    return found


def check(program, work, environment):
    name = os.path.basename(program)
    # Each in a folder of its own: some write files where they run.
    here = os.path.join(work, name)
    os.makedirs(here)
    json_path = os.path.join(here, "report.json")
    arguments = [program, "--benchmark_format=csv", "--benchmark_min_time=0", "--benchmark_out=" + json_path,
                 "--benchmark_out_format=json"]
    start = time.monotonic()
    try:
        run = subprocess.run(arguments, env=environment, cwd=here, capture_output=True, text=True, errors="replace",
                             timeout=LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        return name, time.monotonic() - start, [f"still running after {LIMIT_SECONDS} s"], ""
    seconds = time.monotonic() - start
    found = [] if run.returncode == 0 else [f"exit status {run.returncode}"]
    found += problems_of(run.stdout, json_path)
    return name, seconds, found, run.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("build")
    options = parser.parse_args()
    folder = os.path.join(os.path.abspath(options.build), "bench")
    programs = sorted(os.path.join(folder, entry) for entry in os.listdir(folder)
                      if entry.startswith("bench_") and entry not in DRIVERS
                      and os.access(os.path.join(folder, entry), os.X_OK) and os.path.isfile(os.path.join(folder, entry)))
    if not programs:
        print(f"check-benchmarks: no benchmark programs in {folder}", file=sys.stderr)
        return 1
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory(prefix="kestle-bench-check-") as work:
        environment = dict(os.environ, KESTLE_BENCH_CHECK="1", KESTLE_SOURCE_DIR=source, SDL_VIDEODRIVER="offscreen",
                           SDL_AUDIODRIVER="dummy", KESTLE_BUSY_THREADS="1")
        environment.update(make_inputs(work))
        failures = 0
        start = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
            for name, seconds, found, errors in pool.map(lambda p: check(p, work, environment), programs):
                print(f"{name:32} {seconds:7.2f} s  {'ok' if not found else 'FAILED'}")
                if found:
                    failures += 1
                    for problem in found:
                        print(f"    {problem}")
                    for line in errors.splitlines()[-10:]:
                        print(f"    | {line}")
    print(f"check-benchmarks: {len(programs) - failures} of {len(programs)} programs ran and reported "
          f"in {time.monotonic() - start:.1f} s", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
