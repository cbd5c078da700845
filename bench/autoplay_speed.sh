#!/usr/bin/env bash
# Headless autoplay speed: how many times faster than real time the game plays full 60-slot runs,
# and how many of them the bot clears. A player with 30 cleared levels (so every course has 60
# trap slots) and the tutorial done is set up on a real ducktrail-server first; the game then
# plays against it. Usage: bench/autoplay_speed.sh [runs] [build-dir]; with BENCH_RESULTS=FILE the
# figures are also appended to FILE as "name<TAB>value" lines (for bench/record).
set -euo pipefail
runs=${1:-10}
build=${2:-build}
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

port=$((20000 + RANDOM % 20000))
"$build/bin/ducktrail-server" --listen "127.0.0.1:$port" --db "$work/bench.db" --title-config assets/title.toml \
  --log-level warn & server=$!
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done

api="http://127.0.0.1:$port/v1/ducktrail"
device="bench-autoplay-device"
ticket=$(curl -sf -X POST "$api/login/device" -d "{\"device_id\":\"$device\",\"create_account\":true}" |
  sed -E 's/.*"session_ticket": *"([^"]+)".*/\1/')
for grant in '{"currency":"LA","amount":30}' '{"currency":"LV","amount":1}'; do
  curl -sf -X POST "$api/currency/add" -H "Authorization: Bearer $ticket" -d "$grant" >/dev/null
done

start=$(date +%s.%N)
"$build/bin/ducktrail" --headless --autoplay --runs "$runs" --seed 1 --device-id "$device" \
  --backend-url "http://127.0.0.1:$port" --report "$work/report.jsonl"
end=$(date +%s.%N)

python3 - "$work/report.jsonl" "$start" "$end" <<'PY'
import json, os, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
wall = float(sys.argv[3]) - float(sys.argv[2])
sim = sum(r["sim_seconds"] for r in runs)
run_wall = sum(r["wall_seconds"] for r in runs)
cleared = sum(r["result"] == "cleared" for r in runs)
print(f"runs {len(runs)}, cleared {cleared}, simulated {sim:.1f} s")
print(f"during the runs: {run_wall:.3f} s wall, {sim / run_wall:.0f}x real time")
print(f"whole program (start-up, menus, waits for the backend's writes): {wall:.2f} s, {sim / wall:.0f}x real time")
print(f"mean run {sim / max(1, len(runs)):.1f} s simulated, {sum(r['ducklings'] for r in runs)} ducklings")
if os.environ.get("BENCH_RESULTS"):
    with open(os.environ["BENCH_RESULTS"], "a") as out:
        for name, value in [("runs", len(runs)), ("cleared", cleared), ("simulated_seconds", sim),
                            ("run_wall_seconds", run_wall), ("program_wall_seconds", wall),
                            ("runs_times_real_time", sim / run_wall), ("program_times_real_time", sim / wall)]:
            out.write(f"{name}\t{value}\n")
PY
