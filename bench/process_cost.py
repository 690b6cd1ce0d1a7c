"""What one run of a program costs, for the side-by-side scripts under bench/: its processor time
(user + system of the whole process), or with `instructions` the machine instructions callgrind
counts (billions), and what it printed."""
import os, re, subprocess, sys, tempfile, threading


def run(command, instructions=False, limit=None):
    """Runs once; answers (processor seconds, or billions of instructions, and the output), or
    (None, "") when it outlasts `limit` seconds. A run that fails ends the script."""
    if instructions:
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command
    errors = tempfile.TemporaryFile() if instructions else subprocess.DEVNULL
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors)
    stopped = threading.Event()
    def stop():
        stopped.set()
        process.kill()
    timer = threading.Timer(limit, stop) if limit is not None else None
    if timer is not None:
        timer.start()
    output = process.stdout.read().decode()
    _, status, usage = os.wait4(process.pid, 0)
    if timer is not None:
        timer.cancel()
    if stopped.is_set():
        return None, ""
    if status != 0:
        sys.exit(f"{' '.join(command)} failed with status {status}")
    if instructions:
        errors.seek(0)
        collected = re.search(rb"Collected : (\d+)", errors.read())
        if collected is None:
            sys.exit(f"{' '.join(command)}: callgrind printed no count")
        return int(collected.group(1)) / 1e9, output
    return usage.ru_utime + usage.ru_stime, output
