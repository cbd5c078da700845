#!/usr/bin/env bash
# Login floods against ducktrail-server and what they do to everybody else's writes. A sampler
# (wrk, SAMPLER_CONNECTIONS connections of seeded players adding currency) runs alone, then next
# to a flood of failed logins (devices the server has never seen, without create_account), all
# from 127.0.0.1 as one hostile client; the sampler's median and 99th percentile and the
# flood's answers are printed for each. Then a flood of new accounts: how many it made in
# DURATION and the size of the database's files afterwards. Not part of the test suite; run by
# hand on a Release build:
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release && cmake --build build-release --target ducktrail-server
#   bench/login_flood.sh build-release                     # the server's own login limits
#   LOGIN_LIMITS=lifted bench/login_flood.sh build-release  # limits lifted: the failed logins themselves
# Settings (environment): those of bench/server_load_setup.sh (PLAYERS defaults to 10000 here,
# LOGIN_LIMITS to default), and SAMPLER_CPUS (6,7), SAMPLER_CONNECTIONS (8), FLOOD_RATE (unset:
# as fast as the flood's connections go; else about that many requests a second, each
# connection pausing between its requests, so that two servers can be compared at one load).
PLAYERS=${PLAYERS:-10000}
LOGIN_LIMITS=${LOGIN_LIMITS:-default}
source "$(dirname "$0")/server_load_setup.sh"
sampler_cpus=${SAMPLER_CPUS:-6,7}
sampler_connections=${SAMPLER_CONNECTIONS:-8}

# The sampler's writes, DURATION long; prints its latency line and percentiles.
sample_writes() {
  taskset -c "$sampler_cpus" wrk -t2 -c"$sampler_connections" -d"$duration" --latency -s bench/server_load.lua \
    "http://127.0.0.1:$port" -- currency_add "$work/tickets" "$players" > "$work/sampler.out"
  echo "  writes of other players (wrk -t2 -c$sampler_connections currency_add):"
  grep -E "Requests/sec| 50%| 99%|Non-2xx" "$work/sampler.out" | sed 's/^/    /'
}

flood_rate=${FLOOD_RATE:-}
# flood <scenario> [paced]: wrk on WRK_CPUS with CONNECTIONS connections, in the background;
# paced to FLOOD_RATE when asked and set.
flood() {
  local pace=()
  [[ ${2:-} == paced && -n $flood_rate ]] && pace=(env WRK_DELAY_MS=$((connections * 1000 / flood_rate)))
  "${pace[@]}" taskset -c "$wrk_cpus" wrk -t"$threads" -c"$connections" -d"$duration" -s bench/server_load.lua \
    "http://127.0.0.1:$port" -- "$1" "" "$players" > "$work/flood.out" &
}

# Answers of the login route so far, by status, from the server's metrics.
login_answers() {
  curl -s "http://127.0.0.1:$port/metrics" |
    sed -nE 's/^ducktrail_requests_total\{route="login_device",status="([0-9]+)"\} ([0-9]+)/\1: \2/p' | tr '\n' ' '
}

echo "machine: $(nproc) cores visible; server on cores $server_cpus, flood on $wrk_cpus, sampler on $sampler_cpus"
seed_database
start_server
fetch_tickets 100  # few enough to pass the server's own login limits

echo
echo "##### writes alone"
sample_writes
echo
echo "##### writes during a flood of failed logins (wrk -t$threads -c$connections login_unknown${flood_rate:+, paced to about $flood_rate/s})"
ticks_before=$(cpu_ticks)
flood login_unknown paced
flood_pid=$!
sample_writes
wait "$flood_pid"
ticks_after=$(cpu_ticks)
echo "  the flood: $(awk '/Requests\/sec/ {print $2}' "$work/flood.out") answers/s; login answers by status: $(login_answers)"
awk -v t=$((ticks_after - ticks_before)) -v hz="$tick_rate" -v d="${duration%s}" \
  'BEGIN { printf "  server CPU: %.2f cores busy\n", t / hz / d }'

echo
echo "##### a flood of new accounts (wrk -t$threads -c$connections login_new, $duration)"
before=$(curl -s "http://127.0.0.1:$port/metrics" |
  awk '/^ducktrail_requests_total\{route="login_device",status="200"\}/ {print $2}')
flood login_new
wait $!
after=$(curl -s "http://127.0.0.1:$port/metrics" |
  awk '/^ducktrail_requests_total\{route="login_device",status="200"\}/ {print $2}')
echo "  $(awk '/Requests\/sec/ {print $2}' "$work/flood.out") answers/s; accounts made: $((${after:-0} - ${before:-0}))"
echo "  database files: $(ls -l "$work"/load.db* | awk '{printf "%s %.1f MB  ", $NF, $5 / 1048576}' | sed "s|$work/||g")"
echo
print_memory
