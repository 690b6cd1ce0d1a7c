#!/bin/bash
# The HTTP client (bench_http_client: HttpGet and the request pump in a loop) beside
# `curl --parallel --parallel-max 8` against the same nginx on loopback, in the same run: 2,000 GETs
# of a 1 KiB file (8 at once: the client's worker limit) and one 10 MiB download. nginx runs as our
# own process with its own configuration in a temporary folder.
# Usage: bench/http_vs_curl.sh [BUILD_DIR]   (default build/release; `make bench` first)
set -euo pipefail
build=${1:-build/release}
program="$build/bench/bench_http_client"
[ -x "$program" ] || { echo "build $program first (make bench)" >&2; exit 1; }
work=$(mktemp -d)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/temp"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
head -c 1024 /dev/urandom >"$work/www/small.bin"
head -c $((10 * 1024 * 1024)) /dev/urandom >"$work/www/large.bin"
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/temp/body; proxy_temp_path $work/temp/proxy; fastcgi_temp_path $work/temp/fcgi;
  uwsgi_temp_path $work/temp/uwsgi; scgi_temp_path $work/temp/scgi;
  server { listen 127.0.0.1:$port; root $work/www; keepalive_requests 100000; }
}
CONF
/usr/sbin/nginx -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/small.bin" && break; sleep 0.05; done
for i in $(seq 2000); do echo "http://127.0.0.1:$port/small.bin?$i"; done >"$work/small.txt"
echo "http://127.0.0.1:$port/large.bin" >"$work/large.txt"
sed 's/.*/url = "&"\noutput = "\/dev\/null"/' "$work/small.txt" >"$work/small.curl"
sed 's/.*/url = "&"\noutput = "\/dev\/null"/' "$work/large.txt" >"$work/large.curl"

timed() { /usr/bin/python3 -c 'import subprocess, sys, time
t = time.monotonic(); subprocess.run(sys.argv[1:], check=True); print(time.monotonic() - t)' "$@"; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours_small=(); curl_small=(); ours_large=(); curl_large=()
for _ in 1 2 3; do
  ours_small+=("$("$program" "$work/small.txt" | awk '{print $2}')")
  curl_small+=("$(timed curl -s --parallel --parallel-max 8 -K "$work/small.curl")")
  ours_large+=("$("$program" "$work/large.txt" | awk '{print $2}')")
  curl_large+=("$(timed curl -s -K "$work/large.curl")")
done
os=$(printf '%s\n' "${ours_small[@]}" | median); cs=$(printf '%s\n' "${curl_small[@]}" | median)
ol=$(printf '%s\n' "${ours_large[@]}" | median); cl=$(printf '%s\n' "${curl_large[@]}" | median)
/usr/bin/python3 - "$os" "$cs" "$ol" "$cl" <<'PY'
import sys
os_, cs, ol, cl = map(float, sys.argv[1:])
print(f"2,000 GETs of 1 KiB, 8 at once: client {2000 / os_:.0f} req/s, curl {2000 / cs:.0f} req/s, "
      f"ratio {cs / os_:.2f} (goal at least 0.8)")
print(f"10 MiB download: client {ol * 1000:.1f} ms, curl {cl * 1000:.1f} ms, ratio {ol / cl:.2f} (goal at most 1.2)")
PY
