"""What one run of a program costs, for the side-by-side scripts under bench/: its processor time
(user + system of the whole process), or with `instructions` the machine instructions callgrind
counts (billions), and what it printed."""
import os, re, subprocess, sys, tempfile, threading


def counted(command, instructions=False):
    """The command as it is run: under callgrind when `instructions` are counted."""
    if instructions:
        return ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command
    return command


def cost(name, status, usage, errors, instructions=False):
    """What a finished run cost from its wait status, its resource usage and (counting
    instructions) its standard error file: processor seconds or billions of instructions. A run
    that failed, or that callgrind gave no count for, ends the script, naming `name`."""
    if status != 0:
        sys.exit(f"{name} failed with status {status}")
    if instructions:
        errors.seek(0)
        collected = re.search(rb"Collected : (\d+)", errors.read())
        if collected is None:
            sys.exit(f"{name}: callgrind printed no count")
        return int(collected.group(1)) / 1e9
    return usage.ru_utime + usage.ru_stime


def run(command, instructions=False, limit=None):
    """Runs once; answers (processor seconds, or billions of instructions, and the output), or
    (None, "") when it outlasts `limit` seconds. A run that fails ends the script."""
    command = counted(command, instructions)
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
    return cost(" ".join(command), status, usage, errors, instructions), output
