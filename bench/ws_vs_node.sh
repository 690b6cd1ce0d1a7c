#!/usr/bin/env bash
# Messages per second received by a WebSocket server: the engine's raw kind-6 server
# (bench_ws_server, `Network_Update` in a loop) and a node-ws server, each fed by the same node-ws
# client (bench/programs/ws_client.js) sending COUNT masked binary messages of 1 KiB on loopback,
# in the same run. A ratio above 1 means the engine receives more messages per second.
#
# Run after `make bench` (node and node-ws are installed by scripts/install-deps.sh):
#   bash bench/ws_vs_node.sh [COUNT]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/release/bench/bench_ws_server"
[ -x "$program" ] || { echo "run make bench first ($program is missing)" >&2; exit 1; }
command -v node >/dev/null || { echo "node is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
count=${1:-50000}
export NODE_PATH=/usr/share/nodejs KESTLE_SOURCE_DIR="$root" KESTLE_WS_COUNT="$count" KESTLE_WS_SIZE=1024

engine=$("$program" --benchmark_format=json 2>/dev/null |
         /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["messages_per_second"])')

work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true' EXIT
node "$root/bench/programs/ws_server.js" "$count" >"$work/server.out" &
server=$!
for _ in $(seq 100); do [ -s "$work/server.out" ] && break; sleep 0.05; done
port=$(head -1 "$work/server.out")
node "$root/bench/programs/ws_client.js" "$port" "$count" 1024
wait "$server" || true
server=
nodeRate=$(sed -n 2p "$work/server.out")

/usr/bin/python3 - "$engine" "$nodeRate" "$count" <<'PY'
import sys
engine, node, count = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
print(f"{count} messages of 1 KiB, received per second")
print(f"  engine (raw kind-6 server): {engine:12.0f}")
print(f"  node-ws server:             {node:12.0f}")
print(f"  ratio engine / node-ws:     {engine / node:12.2f}")
PY
