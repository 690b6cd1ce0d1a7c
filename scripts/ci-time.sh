#!/usr/bin/env bash
# Times CI as a fresh machine of CI's size would run it: clones HEAD (what is committed) into a
# temporary folder, with ../shared beside it, and runs `make test` there on two cores with the
# compiler cache off, then prints the wall time of each step and the total. Closing notes quote
# this table.
# Usage: scripts/ci-time.sh [--keep]   CI_CORES (default 0,1) picks the cores.
set -euo pipefail
keep=0
[ "${1:-}" = --keep ] && keep=1
root=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
# ../shared beside the clone, or beside the main checkout when this is a worktree of it.
common=$(cd "$(git -C "$root" rev-parse --git-common-dir)/.." && pwd)
shared=$(cd "$root/../shared" 2>/dev/null || cd "$common/../shared" && pwd)
commit=$(git -C "$root" rev-parse HEAD)
cores=${CI_CORES:-0,1}
work=$(mktemp -d "${TMPDIR:-/tmp}/kestle-ci-time.XXXXXX")
log="$work.log"
cleanup() { [ $keep = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

git clone -q --no-checkout "$root" "$work/kestle"
git -C "$work/kestle" checkout -q --detach "$commit"
ln -s "$shared" "$work/shared"
echo "ci-time: $commit on cores $cores, compiler cache off; log in $log"
start=$(date +%s)
status=0
(cd "$work/kestle" && CCACHE_DISABLE=1 taskset -c "$cores" make test) >"$log" 2>&1 || status=$?
end=$(date +%s)
total=$((end - start))

echo "ci-time: make test on a fresh clone of $(git -C "$root" log -1 --format='%h %s' "$commit")"
bash "$root/scripts/step-table.sh" "$work/kestle/build/steps.tsv"
printf '  %-28s %6d:%02d    (wall, end to end)\n' "make test" $((total / 60)) $((total % 60))
if [ $status -ne 0 ]; then
  echo "ci-time: make test FAILED (status $status); the end of its log:"
  tail -40 "$log"
fi
[ $keep = 1 ] && echo "ci-time: the clone stays in $work"
exit $status
