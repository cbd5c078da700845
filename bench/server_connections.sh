#!/usr/bin/env bash
# Connection pressure on ducktrail-server. With 10,000 idle and 500 slow-loris connections held
# open (each from its own 127.1.0.0/16 address; the slow ones send a byte a second, half in the
# header and half in the body, and every connection the server closes is opened again), times
# /healthz and a new player's login and re-runs the load benchmark's scenarios, alternating runs
# without and with them (ROUNDS of each), and compares the two. Then overload runs: the rate of
# 200 answers the server carries for a scenario, then connections offering four times that, each
# sending a request every PACE_MS; the latency of the accepted (200) and refused (503) answers
# is reported apart. Ends with the server's peak memory. Server on SERVER_CPUS, wrk and the
# overload's generator on WRK_CPUS and OVERLOAD_CPUS, the holder and the probes on HOLD_CPUS.
# Not part of the test suite; run by hand on a Release build, with `ulimit -n` raised (the
# holder and the overload's generator open thousands of connections):
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release && cmake --build build-release --target ducktrail-server server_connections_bench
#   bench/server_connections.sh build-release
# Settings (environment): those of bench/server_load_setup.sh, and IDLE (10000), SLOW (500),
# PROBES (20), ROUNDS (2), HOLD_CPUS (10,11), CAPACITY_CONNECTIONS (256), OVERLOAD_FACTOR (4),
# PACE_MS (50), OVERLOAD_CPUS (2-9), OVERLOAD_THREADS (8), OVERLOAD_SCENARIOS (inventory
# login_existing).
source "$(dirname "$0")/server_load_setup.sh"
tool=$build_dir/bench/server_connections_bench
[[ -x $tool ]] || { echo "no $tool: build the server_connections_bench target first" >&2; exit 1; }
idle=${IDLE:-10000}
slow=${SLOW:-500}
rounds=${ROUNDS:-2}
hold_cpus=${HOLD_CPUS:-10,11}
capacity_connections=${CAPACITY_CONNECTIONS:-256}
overload_factor=${OVERLOAD_FACTOR:-4}
pace=${PACE_MS:-50}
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

echo "machine: $(nproc) cores visible; server on cores $server_cpus, wrk on $wrk_cpus, overload generator on $overload_cpus, holder and probes on $hold_cpus; open files: $(ulimit -n)"
seed_database
# Limits raised for this run only, because the load would hit them, not the server:
#  - --max-connections: the held connections, wrk's and the probes' together pass the default 10,000.
# Every other limit keeps its default: the clients of each part come from addresses of their own
# (the held ones one per address, the overload's a few per address), so the per-address cap is
# not what turns them away, and the handler pool and the overload limits are what the overload
# runs are about.
start_server --max-connections 30000
fetch_tickets

start_holder() {
  ${BENCH_NICE:+setsid} taskset -c "$hold_cpus" "$tool" hold "$port" "$idle" "$slow" 2> "$work/hold.err" &
  holder_pid=$!  # the holder's own process, which stop_holder ends
  if [[ -n ${BENCH_NICE:-} ]]; then echo "$BENCH_NICE" > "/proc/$holder_pid/autogroup"; fi
  for _ in $(seq 300); do
    [[ $(open_connections) -ge $((idle + slow)) ]] && break
    sleep 0.1
  done
  echo "  (holding: $(open_connections) connections open on the server; its memory now:" \
    "$(grep -E 'VmRSS' "/proc/$server_pid/status" | tr -s ' \t' ' '))"
}

echo
echo "##### probes without held connections (new connection each)"
prioritised taskset -c "$hold_cpus" "$tool" probe "$port" "$probes"
start_holder
echo "##### probes with $idle idle and $slow slow-loris connections held (new connection each)"
prioritised taskset -c "$hold_cpus" "$tool" probe "$port" "$probes"
stop_holder

# Each scenario alternately without and with the held connections, ROUNDS times each, so that
# other load on the machine drifts less between the two; the server's CPU time per request is
# the steadiest figure. The comparison is of the means.
for scenario in $scenarios; do
  echo
  echo "##### $scenario: without, then with $idle idle and $slow slow-loris connections held, $rounds times"
  without_rps=() without_p99=() without_cpu=() with_rps=() with_p99=() with_cpu=()
  for ((round = 1; round <= rounds; ++round)); do
    run_scenario "$scenario"
    without_rps+=("$scenario_rps") without_p99+=("$scenario_p99") without_cpu+=("$scenario_cpu")
    start_holder
    run_scenario "$scenario"
    with_rps+=("$scenario_rps") with_p99+=("$scenario_p99") with_cpu+=("$scenario_cpu")
    tail -1 "$work/hold.err"
    stop_holder
  done
  awk -v s="$scenario" -v r="${with_rps[*]}" -v b="${without_rps[*]}" -v p="${with_p99[*]}" \
    -v q="${without_p99[*]}" -v c="${with_cpu[*]}" -v d="${without_cpu[*]}" '
    function mean(list,   n, i, v, t) { n = split(list, v, " "); for (i = 1; i <= n; ++i) t += v[i]; return t / n }
    BEGIN {
      printf "  %s held against not (means of %d runs each): requests/s %.0f vs %.0f (%+.1f %%), server CPU per request %.1f vs %.1f us (%+.1f %%), p99 %.2f vs %.2f ms (%+.1f %%)\n",
        s, split(r, unused, " "), mean(r), mean(b), (mean(r) / mean(b) - 1) * 100, mean(c), mean(d),
        (mean(c) / mean(d) - 1) * 100, mean(p), mean(q), (mean(p) / mean(q) - 1) * 100
    }'
done

# pace_run <connections> <pace-ms>: the overload generator on OVERLOAD_CPUS, for DURATION; leaves
# its output in $work/pace.out and the rate of 200 answers in $paced_ok.
pace_run() {
  prioritised taskset -c "$overload_cpus" "$tool" pace "$port" "$scenario" "$work/tickets" "$1" "$2" \
    "${duration%s}" "$overload_threads" > "$work/pace.out"
  cat "$work/pace.out"
  paced_ok=$(awk '$1 == "status" && $2 == "200:" {print $3}' "$work/pace.out")
}

# What the server carries, then four times that. Per scenario: the rate of 200 answers to
# CAPACITY_CONNECTIONS connections that each send their next request as soon as the last is
# answered (enough to keep both cores busy), then connections that each send a request every
# PACE_MS, as many as offer OVERLOAD_FACTOR times that rate.
for scenario in $overload_scenarios; do
  echo
  echo "##### capacity: $scenario, $capacity_connections connections each sending as soon as answered"
  pace_run "$capacity_connections" 0
  capacity=$paced_ok
  overload_connections=$(awk -v c="$capacity" -v f="$overload_factor" -v p="$pace" 'BEGIN { printf "%d", c * f * p / 1000 }')
  echo
  echo "##### overload: $overload_connections connections, each sending $scenario every $pace ms: ${overload_factor}x the $capacity/s carried"
  before=$(cpu_ticks)
  pace_run "$overload_connections" "$pace"
  after=$(cpu_ticks)
  awk -v t=$((after - before)) -v hz="$tick_rate" -v d="${duration%s}" \
    'BEGIN { printf "  server: %.2f cores busy\n", t / hz / d }'
done
echo
print_memory
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
