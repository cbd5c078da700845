#!/usr/bin/env bash
# Load test of ducktrail-server: seeds a fresh SQLite database with 100,000 players, starts the
# server pinned to two cores, and drives each scenario with wrk (4 threads, 64 connections,
# 10 s) pinned to other cores. Prints requests/s, latency percentiles and the server's peak
# memory. Not part of the test suite; run by hand on a Release build:
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release && cmake --build build-release --target ducktrail-server
#   bench/server_load.sh build-release
# Two instances on one PostgreSQL database (PostgreSQL on 4-7, instances on 0,1 and 2,3, wrk on 8-11):
#   DB=postgres INSTANCES=2 POSTGRES_CPUS=4-7 WRK_CPUS=8-11 bench/server_load.sh build-release
# Settings (environment): see bench/server_load_setup.sh.
source "$(dirname "$0")/server_load_setup.sh"

second_instance=
[[ $instances == 2 ]] && second_instance=" and a second instance on $second_server_cpus"
echo "machine: $(nproc) cores visible; server on cores $server_cpus$second_instance, wrk on cores $wrk_cpus"
seed_database
# wrk opens every connection from 127.0.0.1, and each may have a request waiting for a handler:
# the per-address cap and the handler queue are raised to hold them all when CONNECTIONS is set
# above the defaults (256 and 256), or the run would measure refusals instead of the server.
# start_server lifts the login rate limits too, for the login scenarios, and prints a line saying so.
start_server --max-connections-per-address $((connections > 256 ? connections : 256)) \
  --handler-queue $((connections > 256 ? connections : 256))
fetch_tickets
for scenario in $scenarios; do run_scenario "$scenario"; done
echo
wal_size() { stat -c %s "$work/load.db-wal" 2>/dev/null || echo 0; }
wal_at_end=$(wal_size)
sleep 1
echo "WAL file: $wal_at_end bytes as the load ended, $(wal_size) bytes a second later"
bench_result server.wal_bytes_after_idle "$(wal_size)"
print_memory
echo "database size: $(du -sh "$work" | cut -f1); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
