#!/usr/bin/env bash
# Connection pressure on ducktrail-server. With 10,000 idle and 500 slow-loris connections held
# open (each from its own 127.1.0.0/16 address; the slow ones send a byte a second, half in the
# header and half in the body, and every connection the server closes is opened again), times
# /healthz and a new player's login and re-runs the load benchmark's scenarios, next to the same
# figures without them. Then overload runs: wrk offers four times the rate the server carried
# (of inventory reads, and of logins), and a sampler reports the latency of accepted (200) and
# refused (503) answers apart. Ends with the server's peak memory. Server on SERVER_CPUS, wrk
# on WRK_CPUS, the holder and the sampler on HOLD_CPUS. Not part of the test suite; run by hand
# on a Release build:
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release && cmake --build build-release --target ducktrail-server server_connections_bench
#   bench/server_connections.sh build-release
# Settings (environment): those of bench/server_load_setup.sh, and IDLE (10000), SLOW (500),
# PROBES (20), HOLD_CPUS (10,11), CAPACITY_CONNECTIONS (256), OVERLOAD_FACTOR (4), PACE_MS (20),
# OVERLOAD_CPUS (2-9), OVERLOAD_THREADS (8), OVERLOAD_SCENARIOS (inventory login_existing).
source "$(dirname "$0")/server_load_setup.sh"
tool=$build_dir/bench/server_connections_bench
[[ -x $tool ]] || { echo "no $tool: build the server_connections_bench target first" >&2; exit 1; }
idle=${IDLE:-10000}
slow=${SLOW:-500}
hold_cpus=${HOLD_CPUS:-10,11}
capacity_connections=${CAPACITY_CONNECTIONS:-256}
overload_factor=${OVERLOAD_FACTOR:-4}
pace=${PACE_MS:-20}
overload_cpus=${OVERLOAD_CPUS:-2-9}
overload_threads=${OVERLOAD_THREADS:-8}
overload_scenarios=${OVERLOAD_SCENARIOS:-inventory login_existing}
probes=${PROBES:-20}
holder_pid=
stop_holder() {
  [[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null && wait "$holder_pid" 2>/dev/null
  holder_pid=
  for _ in $(seq 100); do  # until the server has let them go
    [[ $(open_connections) -lt 100 ]] && break
    sleep 0.1
  done
}
trap '[[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null; cleanup' EXIT

open_connections() {
  curl -s "http://127.0.0.1:$port/metrics" | awk '/^ducktrail_open_connections / {print $2}'
}

echo "machine: $(nproc) cores visible; server on cores $server_cpus, wrk on $wrk_cpus ($overload_cpus when overloading), holder and sampler on $hold_cpus"
seed_database
# Limits raised for this run only, because the load would hit them, not the server:
#  - --max-connections: the held connections, wrk's and the probes' together pass the default 10,000;
#  - --max-connections-per-address: wrk opens all of its connections (thousands in the overload
#    run) from 127.0.0.1.
# The handler threads and queue keep their defaults: the overload run is about them.
start_server --max-connections 30000 --max-connections-per-address 20000
fetch_tickets

start_holder() {
  taskset -c "$hold_cpus" "$tool" hold "$port" "$idle" "$slow" 2> "$work/hold.err" &
  holder_pid=$!
  for _ in $(seq 300); do
    [[ $(open_connections) -ge $((idle + slow)) ]] && break
    sleep 0.1
  done
  echo "  (holding: $(open_connections) connections open on the server)"
}

echo
echo "##### probes without held connections (new connection each)"
taskset -c "$hold_cpus" "$tool" probe "$port" "$probes"
start_holder
echo "##### probes with $idle idle and $slow slow-loris connections held (new connection each)"
taskset -c "$hold_cpus" "$tool" probe "$port" "$probes"
stop_holder

# Each scenario without, then with the held connections, so that other load on the machine
# drifts less between the two; the server's CPU time per request is the steadiest figure.
for scenario in $scenarios; do
  echo
  echo "##### $scenario: without, then with $idle idle and $slow slow-loris connections held"
  run_scenario "$scenario"
  base_rps=$scenario_rps base_p99=$scenario_p99 base_cpu=$scenario_cpu
  start_holder
  run_scenario "$scenario"
  tail -1 "$work/hold.err"
  stop_holder
  awk -v s="$scenario" -v r="$scenario_rps" -v b="$base_rps" -v p="$scenario_p99" -v q="$base_p99" \
    -v c="$scenario_cpu" -v d="$base_cpu" \
    'BEGIN { printf "  %s held against not: requests/s %+.1f %%, server CPU per request %+.1f %%, p99 %.2f ms vs %.2f ms\n", s, (r / b - 1) * 100, (c / d - 1) * 100, p, q }'
done

# What the server can carry, then four times that. Per scenario: the capacity from enough
# connections to keep both cores busy (the 64 of the load runs wait on each other's latency and
# leave the server part idle), then that many requests a second times OVERLOAD_FACTOR, offered
# by connections that each wait $pace ms between requests.
for scenario in $overload_scenarios; do
  echo
  echo "##### capacity: $scenario with $capacity_connections connections"
  connections=$capacity_connections run_scenario "$scenario"
  capacity=$scenario_rps
  offered=$(awk -v c="$capacity" -v f="$overload_factor" 'BEGIN { printf "%d", c * f }')
  overload_connections=$(awk -v o="$offered" -v p="$pace" 'BEGIN { printf "%d", o * p / 1000 }')
  echo
  echo "##### overload: $overload_connections connections, each sending $scenario every $pace ms: ~$offered requests/s, ${overload_factor}x the $capacity/s carried"
  before=$(cpu_ticks)
  taskset -c "$overload_cpus" wrk -t"$overload_threads" -c"$overload_connections" -d"$duration" --latency \
    -s bench/server_overload.lua "http://127.0.0.1:$port" -- "$scenario" "$work/tickets" "$players" "$pace" \
    > "$work/overload.out" &
  wrk_pid=$!
  sleep 1
  echo "sampler (200 requests/s on its own connections, during the run):"
  taskset -c "$hold_cpus" "$tool" sample "$port" "$scenario" "$(head -1 "$work/tickets")" 200 \
    $((${duration%s} - 2))
  wait "$wrk_pid"
  after=$(cpu_ticks)
  grep -E "Requests/sec|Latency|50%|99%|Non-2xx|requests in|Socket errors" "$work/overload.out"
  awk -v t=$((after - before)) -v hz="$tick_rate" -v d="${duration%s}" \
    'BEGIN { printf "  server: %.2f cores busy\n", t / hz / d }'
done
echo
print_memory
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
