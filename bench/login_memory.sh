#!/usr/bin/env bash
# A million new-device logins against ducktrail-server, then its memory: each login makes an
# account and a session, which the session cache keeps until its bound. Prints the logins' rate
# and latency (wrk's and the server's own histogram: the share of logins over 10, 25 and 50 ms),
# the server's resident memory sampled once a second during the run, and VmRSS/VmHWM at the end.
# Not part of the test suite; run by hand on a Release build:
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release && cmake --build build-release --target ducktrail-server
#   bench/login_memory.sh build-release
# Settings (environment): those of bench/server_load_setup.sh, LOGINS (1000000), and
# SERVER_OPTIONS (more server options, e.g. "--session-cache-entries 1048576").
source "$(dirname "$0")/server_load_setup.sh"
logins=${LOGINS:-1000000}

echo "machine: $(nproc) cores visible; server on cores $server_cpus, wrk on cores $wrk_cpus"
seed_database
# shellcheck disable=SC2086  # SERVER_OPTIONS is a list of words
start_server --max-connections-per-address $((connections > 256 ? connections : 256)) \
  --handler-queue $((connections > 256 ? connections : 256)) ${SERVER_OPTIONS:-}
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$server_pid/status"; }
echo "server memory after start: $(rss_kib) kB"

echo
echo "== $logins new-device logins (wrk -t$threads -c$connections on cores $wrk_cpus)"
# wrk runs until the server has answered LOGINS logins (its /metrics say so), then stops at
# SIGINT and prints its figures; the server's memory is sampled once a second meanwhile.
logins_answered() {
  curl -s "http://127.0.0.1:$port/metrics" |
    awk '/^ducktrail_requests_total\{route="login_device",status="200"\}/ {n = $2} END {print n + 0}'
}
start=$(date +%s.%N)
taskset -c "$wrk_cpus" wrk -t"$threads" -c"$connections" -d3600s --latency -s bench/server_load.lua \
  "http://127.0.0.1:$port" -- login_new "" "$players" > "$work/wrk.out" &
wrk_pid=$!
trap 'kill "$wrk_pid" 2>/dev/null || true; cleanup' EXIT
while kill -0 "$wrk_pid" 2>/dev/null && [[ $(logins_answered) -lt $logins ]]; do rss_kib >> "$work/rss"; sleep 1; done
kill -INT "$wrk_pid" 2>/dev/null || true
wait "$wrk_pid" || true
seconds=$(echo "$(date +%s.%N) - $start" | bc)
grep -E "Latency|50%|90%|99%|Non-2xx|requests in|Socket errors" "$work/wrk.out"

curl -s "http://127.0.0.1:$port/metrics" > "$work/metrics"
made=$(awk '/^ducktrail_requests_total\{route="login_device",status="200"\}/ {print $2}' "$work/metrics")
echo "  logins answered 200: $made in $seconds s ($(echo "${made:-0} / $seconds" | bc) a second)"
awk '/^ducktrail_request_duration_seconds_bucket\{route="login_device"/ {
       match($0, /le="[^"]*"/); le = substr($0, RSTART + 4, RLENGTH - 5); n[le] = $2 }
     END { total = n["+Inf"]; if (total == 0) exit
       printf "  server histogram: %.2f %% of logins over 10 ms, %.3f %% over 25 ms, %.4f %% over 50 ms\n",
         100 * (total - n["0.01"]) / total, 100 * (total - n["0.025"]) / total, 100 * (total - n["0.05"]) / total }' \
  "$work/metrics"
bench_result login_memory.logins "${made:-0}"
bench_result login_memory.peak_rss_kib "$(awk '/^VmHWM:/ {print $2}' "/proc/$server_pid/status")"
bench_result login_memory.rss_kib "$(rss_kib)"
echo
echo "resident memory during the run (kB, one sample a second): $(sort -n "$work/rss" | awk '{v[NR] = $1}
  END { if (NR) printf "median %d, max %d over %d samples", v[int((NR + 1) / 2)], v[NR], NR }')"
echo "server memory after the logins: $(grep -E 'VmRSS|VmHWM|RssAnon|RssFile' "/proc/$server_pid/status" |
  tr -s ' \t' ' ' | tr '\n' ' ')"
echo "database size: $(du -sh "$work" | cut -f1); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
