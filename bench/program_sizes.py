"""The programs of bench/programs/ at three times their size, for the scripts that take start-up
out as a work difference (interpreter_vs_lua_node.sh with KESTLE_BENCH_COUNT=work, and
profiler_overhead.sh): what sets each program's size in its .kpk and in its .lua, the text at three
times the size, and the work that adds in units of the program's own (twice it; fib's 1.618 times,
fib(37) against fib(35))."""
import sys

LARGER = {
    "fib": ([("push.i.e 35", "push.i.e 37")], [("fib(35))", "fib(37))")], 1.618034),
    "loop": ([("push.i 10000000", "push.i 30000000")], [("10000000 - 1", "30000000 - 1")], 2.0),
    "calls": ([("push.i 5000000", "push.i 15000000")], [("5000000 - 1", "15000000 - 1")], 2.0),
    "calls_locals": ([("push.i 5000000", "push.i 15000000")], [("5000000 - 1", "15000000 - 1")], 2.0),
    "strings": ([("push.i 1000000", "push.i 3000000")], [("1000000 - 1", "3000000 - 1")], 2.0),
    "arrays": ([("push.i 1000000", "push.i 3000000")], [("1000000 - 1", "3000000 - 1")], 2.0),
    "structs": ([("push.i 2000000", "push.i 6000000")], [("2000000 - 1", "6000000 - 1")], 2.0),
    "updates": ([("rounds:\n    push.l.v r\n    push.i 1000\n", "rounds:\n    push.l.v r\n    push.i 3000\n")],
                [("for r = 0, 1000 - 1 do", "for r = 0, 3000 - 1 do")], 2.0),
    "arraysum": ([("rounds:\n    push.l.v r\n    push.i 10\n", "rounds:\n    push.l.v r\n    push.i 30\n")],
                 [("for r = 0, 10 - 1 do", "for r = 0, 30 - 1 do")], 2.0),
    "arraygrow": ([("rounds:\n    push.l.v r\n    push.i 10\n", "rounds:\n    push.l.v r\n    push.i 30\n")],
                  [("for r = 0, 10 - 1 do", "for r = 0, 30 - 1 do")], 2.0),
}


def larger(source, changes, target):
    """Writes `source` with `changes` made to `target`; a change that no longer applies ends the
    script."""
    text = open(source).read()
    for old, new in changes:
        if old not in text:
            sys.exit(f"{source} no longer has {old!r}: update bench/program_sizes.py")
        text = text.replace(old, new)
    with open(target, "w") as out:
        out.write(text)
