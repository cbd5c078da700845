#!/usr/bin/env bash
# Write throughput of two builds side by side: bench/server_load.sh's write routes (currency
# add, new-device and existing logins) for build A, then build B, alternating, RUNS times at
# 2 server cores and at 4, then the median of each figure per build, route and core count,
# and each build's 4-core figure over its 2-core one. Pinning (other work may use the rest):
#   2 cores: SERVER_CPUS=0,1 WRK_CPUS=2-5    4 cores: SERVER_CPUS=0-3 WRK_CPUS=4-7
# Usage: bench/server_writes_ab.sh BUILD_A BUILD_B   (each a Release build dir with bin/ducktrail-server)
# Settings (environment): RUNS (3), DURATION (10s), SCENARIOS (the three write routes), and
# those of bench/server_load_setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -eq 2 ]] || { echo "usage: $0 BUILD_A BUILD_B" >&2; exit 2; }
runs=${RUNS:-3}
export DURATION=${DURATION:-10s}
export SCENARIOS=${SCENARIOS:-currency_add login_new login_existing}
results=$(mktemp -d /tmp/ducktrail-writes-ab.XXXXXX)
trap 'rm -rf "$results"' EXIT
# Milliseconds per synced 4 KiB write on the database's file system: on a shared disk the
# figures follow it more than anything the server does, so each run prints it.
sync_ms() {
  dd if=/dev/zero of="$results/probe" bs=4k count=100 oflag=dsync 2>&1 |
    awk '/copied/ { for (i = 1; i <= NF; i++) if ($i == "s,") printf "%.2f", $(i - 1) * 10 }'
  rm -f "$results/probe"
}
declare -A server_cpus=([2]=0,1 [4]=0-3) wrk_cpus=([2]=2-5 [4]=4-7)
for cores in 2 4; do
  for run in $(seq "$runs"); do
    for side in A B; do
      build=$1
      [[ $side == B ]] && build=$2
      echo "== $cores cores, run $run, build $side ($build); load average $(cut -d' ' -f1-3 /proc/loadavg);" \
        "disk: $(sync_ms) ms per synced 4 KiB write"
      BENCH_RESULTS="$results/$cores.$side.$run" SERVER_CPUS=${server_cpus[$cores]} WRK_CPUS=${wrk_cpus[$cores]} \
        bench/server_load.sh "$build" | grep -E "^== |Requests/sec|99%|Non-2xx"
    done
  done
done
echo
echo "medians of $runs runs ($DURATION each); requests/s and p99 (ms)"
printf '%-16s %5s %12s %8s %12s %8s\n' route cores "A req/s" "A p99" "B req/s" "B p99"
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figure() { cat "$results/$2.$3".* | awk -F'\t' -v name="$1.$4" '$1 == name { print $2 }' | median; }
for scenario in $SCENARIOS; do
  for cores in 2 4; do
    printf '%-16s %5s %12s %8s %12s %8s\n' "$scenario" "$cores" \
      "$(figure "$scenario" "$cores" A requests_per_second)" "$(figure "$scenario" "$cores" A p99_ms)" \
      "$(figure "$scenario" "$cores" B requests_per_second)" "$(figure "$scenario" "$cores" B p99_ms)"
  done
  for side in A B; do
    awk -v a="$(figure "$scenario" 4 "$side" requests_per_second)" -v b="$(figure "$scenario" 2 "$side" requests_per_second)" \
      -v s="$scenario" -v side="$side" 'BEGIN { if (b > 0) printf "%-16s build %s: 4 cores / 2 cores = %.2f\n", s, side, a / b }'
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
