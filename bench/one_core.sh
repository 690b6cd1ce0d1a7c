# Sourced by a script that sets kestle's time beside another program's: runs the rest of the script
# on one core, the first of those it may use, so that both programs run on the same core. The cores
# of a shared machine can differ widely in speed (seen here: the same frame took 0.37 ms on three
# cores and 0.55 ms on the other five, for hours), and a ratio of two programs that landed on
# different cores measures the cores. KESTLE_BENCH_CORE names the core instead.
if [ -z "${KESTLE_BENCH_PINNED:-}" ]; then
  export KESTLE_BENCH_PINNED=1
  core=${KESTLE_BENCH_CORE:-$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')}
  exec taskset -c "$core" bash "$0" "$@"
fi
