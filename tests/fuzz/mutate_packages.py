#!/usr/bin/python3
"""Plays damaged copies of the fixture games under the sanitizer build.

Every source in tests/packages/ (and tests/packages/hostile/played/) that has objects and rooms
(and leaves the exit code to the engine) is built once with kestle-pack; one that does not build
(a fixture calling built-ins only the test programs register) is skipped with a line saying so.
Then, until the time is up, a copy of one of them has a few bytes flipped (or a word set to an
edge value) and is played by `kestle -game` for a few seconds, after which it is asked to quit
(SIGINT, as a closed window) and, failing that, killed. A run is a report when its output holds a
sanitizer's report, or when it ends other than with status 0 or 1 or the quit it was asked for.
Each report keeps its package and output under OUT/.

  tests/fuzz/mutate_packages.py [--build build/asan] [--minutes 20] [--jobs 3] [--seconds 4]
                                [--seed N] [--out build/mutation]

Run it pinned to the cores a shared machine allows, e.g. `taskset -c 2-7 tests/fuzz/...`.
"""

import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REPORT_MARKS = ("Sanitizer", "runtime error: ")
EDGE_WORDS = (0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFF, 0x10000, 0x3F800000, 0x7FC00000, 0x4F000000)


def sources():
    folders = [os.path.join(ROOT, "tests/packages"), os.path.join(ROOT, "tests/packages/hostile/played")]
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".kpk"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            # A game whose own handler of errors chooses its exit code may end with any status.
            if "\nobject " in text and "\nroom " in text and "exception_unhandled_handler" not in text:
                yield path


def build(pack, work):
    built = []
    for source in sources():
        out = os.path.join(work, os.path.basename(source)[:-4] + ".win")
        made = subprocess.run([pack, source, "-o", out], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if made.returncode != 0:
            reason = made.stderr.decode("utf-8", "replace").strip().splitlines()
            print(f"mutate_packages: skipping {os.path.relpath(source, ROOT)}, it does not build"
                  f"{': ' + reason[0] if reason else ''}", flush=True)
            continue
        with open(out, "rb") as f:
            built.append((os.path.basename(out), f.read()))
    return built


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        if rng.random() < 0.7 or len(data) < 8:
            at = rng.randrange(len(data))
            data[at] ^= rng.randint(1, 255)
        else:
            at = rng.randrange(len(data) // 4) * 4
            data[at:at + 4] = struct.pack("<I", rng.choice(EDGE_WORDS))
    return bytes(data)


def play(kestle, package, seconds):
    """Plays one package; answers (status, output, asked to quit)."""
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               XDG_DATA_HOME=os.path.dirname(package), ASAN_OPTIONS="detect_leaks=1")
    process = subprocess.Popen([kestle, "-game", package], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               env=env, cwd=os.path.dirname(package))
    asked = False
    try:
        output, _ = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        asked = True
        process.send_signal(signal.SIGINT)
        try:
            output, _ = process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            output, _ = process.communicate()
    return process.returncode, output.decode("utf-8", "replace"), asked


def is_report(status, output, asked):
    if any(mark in output for mark in REPORT_MARKS):
        return True
    if status in (0, 1):
        return False
    # Asked to quit: the interrupt may end it by its own default action, or the kill that followed.
    return not (asked and status in (-signal.SIGINT, -signal.SIGKILL))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/asan")
    parser.add_argument("--minutes", type=float, default=20.0)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--out", default="build/mutation")
    args = parser.parse_args()

    kestle = os.path.abspath(os.path.join(args.build, "kestle"))
    pack = os.path.abspath(os.path.join(args.build, "kestle-pack"))
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kestle-mutation-")
    packages = build(pack, work)
    if not packages:
        shutil.rmtree(work, ignore_errors=True)
        print("mutate_packages: no fixture game builds; is --build right?", flush=True)
        return 1
    print(f"mutate_packages: {len(packages)} games, seed {args.seed}, {args.jobs} jobs, "
          f"{args.minutes} minutes", flush=True)

    end = time.monotonic() + args.minutes * 60.0
    lock = threading.Lock()
    counts = {"runs": 0, "reports": 0, "quit": 0}

    def worker(number):
        rng = random.Random(args.seed * 1000 + number)
        folder = os.path.join(work, f"job{number}")
        os.makedirs(folder, exist_ok=True)
        while time.monotonic() < end:
            name, data = rng.choice(packages)
            path = os.path.join(folder, "data.win")
            with open(path, "wb") as f:
                f.write(mutate(data, rng))
            status, output, asked = play(kestle, path, args.seconds)
            with lock:
                counts["runs"] += 1
                counts["quit"] += 1 if asked else 0
                if not is_report(status, output, asked):
                    continue
                counts["reports"] += 1
                kept = os.path.join(out, f"report{counts['reports']}_{name}")
                shutil.copyfile(path, kept)
                with open(kept + ".log", "w", encoding="utf-8") as f:
                    f.write(f"status {status}\n{output}")
                print(f"mutate_packages: report {kept} (status {status})", flush=True)

    threads = [threading.Thread(target=worker, args=(n,)) for n in range(args.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    shutil.rmtree(work, ignore_errors=True)
    print(f"mutate_packages: {counts['runs']} runs ({counts['quit']} asked to quit), "
          f"{counts['reports']} reports", flush=True)
    return 1 if counts["reports"] else 0


if __name__ == "__main__":
    sys.exit(main())
