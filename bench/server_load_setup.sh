# Shared by bench/server_load.sh and bench/server_connections.sh (sourced, not run): settings,
# a seeded database, the server started pinned to its cores, session tickets of seeded players,
# and one wrk run of a scenario of bench/server_load.lua.
# Settings (environment): SERVER_CPUS (default 0,1), WRK_CPUS (default 2-5), DURATION (10s),
# CONNECTIONS (64), THREADS (4), PLAYERS (100000), SCENARIOS (all five), DURABILITY (full), PORT,
# LOGIN_LIMITS (lifted), BENCH_RESULTS (a file to which each figure is also appended as a
# "name<TAB>value" line), BENCH_NICE (see below), DB and POSTGRES_CPUS (below), DB_POOL.
# DB=postgres runs the server on PostgreSQL instead of SQLite: a throwaway PostgreSQL 15 cluster
# in the work folder (as the postgres user when run as root; synchronous commit and fsync on, as
# durable as DURABILITY=full), pinned to POSTGRES_CPUS (default 6,7); DB=postgres://... uses that
# database instead (seeded like the SQLite one; it should start empty). DB_POOL: the server's
# --db-pool (default 32). POSTGRES_SETTINGS: more postgresql.conf lines for that cluster (they
# come last, so they win), e.g. to try a setting.
# INSTANCES=2 (with a PostgreSQL DB) starts a second server on the same database, pinned to
# SECOND_SERVER_CPUS (default 2,3), on PORT+1; each scenario then runs two wrk processes at
# once, one per instance, with half the connections and threads each (both on WRK_CPUS), and
# reports their summed requests/s, the worse of their percentiles and both servers' CPU time.
# The load runs log in and make accounts thousands of times a second, all from 127.0.0.1, which
# the server's login rate limits exist to refuse: start_server lifts them (rate 0) and says so,
# unless LOGIN_LIMITS=default keeps the server's own.
# BENCH_NICE (unset by default): on a machine busy with other work, e.g. -10 runs the server and
# each load generator in a session of its own at that nice value, so that the others disturb the
# figures less (the kernel shares the processors between sessions; a value below 0 needs root).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build_dir=${1:-build}
server=$build_dir/bin/ducktrail-server
[[ -x $server ]] || { echo "no $server: build the ducktrail-server target first" >&2; exit 1; }
server_cpus=${SERVER_CPUS:-0,1}
wrk_cpus=${WRK_CPUS:-2-5}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
threads=${THREADS:-4}
players=${PLAYERS:-100000}
scenarios=${SCENARIOS:-leaderboard inventory currency_add login_new login_existing}
durability=${DURABILITY:-full}
port=${PORT:-18471}
login_limits=${LOGIN_LIMITS:-lifted}
db=${DB:-sqlite}
postgres_cpus=${POSTGRES_CPUS:-6,7}
db_pool=${DB_POOL:-32}
instances=${INSTANCES:-1}
second_server_cpus=${SECOND_SERVER_CPUS:-2,3}
[[ $instances == 1 || $instances == 2 ]] || { echo "INSTANCES is 1 or 2" >&2; exit 1; }
if [[ $instances == 2 && $db != postgres* ]]; then
  echo "INSTANCES=2 needs a database the instances share: DB=postgres or DB=postgres://..." >&2
  exit 1
fi
work=$(mktemp -d /tmp/ducktrail-load.XXXXXX)
chmod 755 "$work"
server_pid=
second_pid=
postgres_bin=/usr/lib/postgresql/15/bin
postgres_user=()
[[ $(id -u) == 0 ]] && postgres_user=(runuser -u postgres --)  # PostgreSQL refuses to run as root
as_postgres() { "${postgres_user[@]}" "$@"; }
cleanup() {
  if [[ -n $server_pid ]]; then
    local refused
    refused=$(curl -s "http://127.0.0.1:$port/metrics" | grep '^ducktrail_requests_total' | grep -v 'status="200"' |
      grep -v 'status="401"' || true)
    [[ -z $refused ]] || echo "answers other than 200 (route, status, count):" $refused
  fi
  if [[ -n $second_pid ]]; then
    local refused_second
    refused_second=$(curl -s "http://127.0.0.1:$((port + 1))/metrics" | grep '^ducktrail_requests_total' |
      grep -v 'status="200"' | grep -v 'status="401"' || true)
    [[ -z $refused_second ]] || echo "second instance's answers other than 200:" $refused_second
  fi
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [[ -n $second_pid ]] && kill "$second_pid" 2>/dev/null && wait "$second_pid" 2>/dev/null
  local errors
  for errors in "$work/server.err" "$work/second.err"; do
    if [[ -s $errors ]]; then
      echo "$(basename "$errors" .err) warnings and errors: $(grep -c . "$errors"), the last:" >&2
      tail -3 "$errors" >&2
    fi
  done
  [[ -d $work/pg ]] && as_postgres "$postgres_bin/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# The --db of the server and of the seeding, with the secret every PostgreSQL server needs given.
database_arguments=(--db "$work/load.db")
if [[ $db == postgres ]]; then
  mkdir -p "$work/pg"
  [[ $(id -u) == 0 ]] && chown postgres "$work/pg"
  pg_port=$((port + 1000))
  as_postgres "$postgres_bin/initdb" -D "$work/pg/data" -U postgres --auth=trust -E UTF8 --locale=C >/dev/null
  cat >> "$work/pg/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $pg_port
unix_socket_directories = '$work/pg'
max_connections = 300
shared_buffers = 1GB
max_wal_size = 8GB
synchronous_commit = on
fsync = on
commit_delay = ${POSTGRES_COMMIT_DELAY:-0}
commit_siblings = 4
${POSTGRES_SETTINGS:-}
CONF
  taskset -c "$postgres_cpus" "${postgres_user[@]}" "$postgres_bin/pg_ctl" -D "$work/pg/data" \
    -l "$work/pg/log" -w start >/dev/null
  echo "PostgreSQL 15 on cores $postgres_cpus, port $pg_port"
  db="postgresql://postgres@127.0.0.1:$pg_port/postgres"
fi
if [[ $db == postgres*://* ]]; then
  database_arguments=(--db "$db" --secret-file "$work/load.secret" --db-pool "$db_pool")
fi

seed_database() {
  echo "seeding $players players..."
  local start
  start=$(date +%s.%N)
  "$server" "${database_arguments[@]}" --title-config assets/title.toml --seed-players "$players"
  echo "seeded in $(echo "$(date +%s.%N) - $start" | bc) s"
}

# prioritised <command...>: runs it in a session of its own at BENCH_NICE, or as it is.
prioritised() {
  if [[ -n ${BENCH_NICE:-} ]]; then
    setsid -w bash -c 'echo "$0" > /proc/self/autogroup && exec "$@"' "$BENCH_NICE" "$@"
  else
    "$@"
  fi
}

# launch_instance <cpus> <port> <name> [server options...]: one server in the background, its
# output in $work/<name>.out and .err; waits until it listens and leaves its process in $launched_pid.
launch_instance() {
  local cpus=$1 instance_port=$2 name=$3
  shift 3
  # Started by setsid itself, not through prioritised, so that $! is the server's own process.
  ${BENCH_NICE:+setsid} taskset -c "$cpus" "$server" --listen "127.0.0.1:$instance_port" "${database_arguments[@]}" \
    --title-config assets/title.toml --log-level warn --durability "$durability" "$@" \
    > "$work/$name.out" 2> "$work/$name.err" &
  launched_pid=$!
  if [[ -n ${BENCH_NICE:-} ]]; then echo "$BENCH_NICE" > "/proc/$launched_pid/autogroup"; fi
  for _ in $(seq 100); do grep -q listening "$work/$name.out" 2>/dev/null && break; sleep 0.1; done
  grep -q listening "$work/$name.out" || { cat "$work/$name.err" >&2; exit 1; }
}

# start_server [extra server options...]: the server (and the second instance, with INSTANCES=2).
start_server() {
  local limits=()
  if [[ $login_limits == lifted ]]; then
    limits=(--login-rate-per-address 0 --login-rate-per-device 0 --account-rate-per-address 0)
    echo "login rate limits lifted for this run: ${limits[*]}"
  else
    echo "login rate limits: the server's defaults"
  fi
  launch_instance "$server_cpus" "$port" server "${limits[@]}" "$@"
  server_pid=$launched_pid
  if [[ $instances == 2 ]]; then
    launch_instance "$second_server_cpus" $((port + 1)) second "${limits[@]}" "$@"
    second_pid=$launched_pid
    echo "second instance on cores $second_server_cpus, port $((port + 1)), same database"
  fi
}

# fetch_tickets [count]: session tickets of seeded players (1,000 unless told), logged in
# through one keep-alive curl process.
fetch_tickets() {
  for n in $(seq 0 $((${1:-1000} - 1))); do
    [[ $n -gt 0 ]] && echo next
    printf 'url = "http://127.0.0.1:%s/v1/ducktrail/login/device"\ndata = "{\\"device_id\\":\\"seed-device-%s\\",\\"create_account\\":false}"\nheader = "Content-Type: application/json"\n' "$port" "$n"
  done > "$work/logins.curl"
  curl -s -K "$work/logins.curl" | grep -o '"session_ticket":"[0-9A-Fa-f]*"' | cut -d'"' -f4 > "$work/tickets"
  echo "$(wc -l < "$work/tickets") tickets"
}

# bench_result <name> <value>: one machine-readable figure for bench/record, when it asks for them.
bench_result() { [[ -z ${BENCH_RESULTS:-} ]] || printf '%s\t%s\n' "$1" "$2" >> "$BENCH_RESULTS"; }

# wrk_percentile_ms <label>: a latency percentile of the last wrk run ("50%", "99%") in ms; with
# two instances, the worse of the two wrk processes'.
wrk_percentile_ms() {
  awk -v label="$1" '$1 == label { v = $2; if (v ~ /us$/) { sub(/us$/, "", v); v /= 1000 }
    else if (v ~ /ms$/) sub(/ms$/, "", v); else if (v ~ /s$/) { sub(/s$/, "", v); v *= 1000 }
    if (v > worst) worst = v } END { print worst + 0 }' "${wrk_outputs[@]}"
}
wrk_outputs=("$work/wrk.out")
[[ $instances == 2 ]] && wrk_outputs+=("$work/wrk2.out")

# CPU time of the server processes (both instances with INSTANCES=2), in clock ticks.
cpu_ticks() {
  local pid total=0
  for pid in $server_pid $second_pid; do total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat"))); done
  echo $total
}
tick_rate=$(getconf CLK_TCK)

# run_scenario <scenario>: one wrk run; prints its figures and leaves requests/s, the 99th
# percentile (ms) and the server's CPU time per request (us) in $scenario_rps, $scenario_p99
# and $scenario_cpu.
run_scenario() {
  local scenario=$1 before after requests
  echo
  if [[ $instances == 2 ]]; then
    local half_connections=$(((connections + 1) / 2)) half_threads=$(((threads + 1) / 2))
    echo "== $scenario (server cores $server_cpus and $second_server_cpus, two wrk -t$half_threads" \
      "-c$half_connections -d$duration, one per instance, on cores $wrk_cpus)"
    before=$(cpu_ticks)
    prioritised taskset -c "$wrk_cpus" wrk -t"$half_threads" -c"$half_connections" -d"$duration" --latency \
      -s bench/server_load.lua "http://127.0.0.1:$port" -- "$scenario" "$work/tickets" "$players" \
      > "$work/wrk.out" &
    local first_wrk=$!
    prioritised taskset -c "$wrk_cpus" wrk -t"$half_threads" -c"$half_connections" -d"$duration" --latency \
      -s bench/server_load.lua "http://127.0.0.1:$((port + 1))" -- "$scenario" "$work/tickets" "$players" \
      > "$work/wrk2.out"
    wait "$first_wrk"
    after=$(cpu_ticks)
    local output
    for output in "${wrk_outputs[@]}"; do
      echo "  -- $(basename "$output"):"
      grep -E "Requests/sec|Latency|50%|90%|99%|Non-2xx|requests in|Socket errors" "$output"
    done
    echo "  both instances: $(awk '/Requests\/sec/ {n += $2} END {printf "%.2f", n}' "${wrk_outputs[@]}") requests/sec"
  else
    echo "== $scenario (server cores $server_cpus, wrk -t$threads -c$connections -d$duration on cores $wrk_cpus)"
    before=$(cpu_ticks)
    prioritised taskset -c "$wrk_cpus" wrk -t"$threads" -c"$connections" -d"$duration" --latency -s bench/server_load.lua \
      "http://127.0.0.1:$port" -- "$scenario" "$work/tickets" "$players" > "$work/wrk.out"
    after=$(cpu_ticks)
    grep -E "Requests/sec|Latency|50%|90%|99%|Non-2xx|requests in|Socket errors" "$work/wrk.out"
  fi
  requests=$(awk '/requests in/ {n += $1} END {print n + 0}' "${wrk_outputs[@]}")
  # Server CPU per request: a figure that other load on the machine disturbs less than latency.
  awk -v t=$((after - before)) -v r="$requests" -v hz="$tick_rate" -v d="${duration%s}" \
    'BEGIN { if (r > 0) printf "  server CPU: %.1f us per request (%.2f cores busy)\n", t / hz * 1e6 / r, t / hz / d }'
  scenario_cpu=$(awk -v t=$((after - before)) -v r="$requests" -v hz="$tick_rate" \
    'BEGIN { if (r > 0) printf "%.1f", t / hz * 1e6 / r; else print 0 }')
  scenario_rps=$(awk '/Requests\/sec/ {n += $2} END {printf "%.2f", n}' "${wrk_outputs[@]}")
  scenario_p99=$(wrk_percentile_ms 99%)
  bench_result "$scenario.requests_per_second" "$scenario_rps"
  bench_result "$scenario.p50_ms" "$(wrk_percentile_ms 50%)"
  bench_result "$scenario.p99_ms" "$scenario_p99"
  bench_result "$scenario.server_cpu_us_per_request" "$scenario_cpu"
  bench_result "$scenario.failed_responses" "$(awk '/Non-2xx/ {n += $NF} /Socket errors/ {
    for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) n += $i } END {print n + 0}' "${wrk_outputs[@]}")"
}

print_memory() {
  bench_result server.peak_rss_kib "$(awk '/^VmHWM:/ {print $2}' "/proc/$server_pid/status")"
  echo "server memory: $(grep -E 'VmHWM|RssAnon|RssFile' "/proc/$server_pid/status" | tr -s ' \t' ' ' | tr '\n' ' ')"
  echo "(RssFile: the WAL index and any database pages SQLite maps, shared with the OS page cache)"
}
