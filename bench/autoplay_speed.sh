#!/usr/bin/env bash
# Headless autoplay speed: how many times faster than real time the game plays, for the whole
# program (every simulated frame, menus and panels included, against the wall time from its start
# to its exit) and during the runs alone, and how many runs the bot clears. Two cases, each played
# $REPEATS times (default 3; the run with the median whole-program ratio counts):
#   embedded  `ducktrail --headless --autoplay --runs N --seed 1` as it is: its own embedded backend
#             on a throwaway profile, a new player from the tutorial on
#   60-slot   against a real ducktrail-server, as a player with 30 cleared levels (so every course
#             has 60 trap slots) and the tutorial done
# Usage: bench/autoplay_speed.sh [runs (20)] [build-dir (build)]; with BENCH_RESULTS=FILE the
# figures are also appended to FILE as "name<TAB>value" lines (for bench/record): the embedded
# case's as runs, cleared, simulated_seconds (every frame), run_simulated_seconds,
# run_wall_seconds, program_wall_seconds, runs_times_real_time and program_times_real_time, the
# 60-slot case's with the prefix "sixty_slot_".
set -euo pipefail
runs=${1:-20}
build=${2:-build}
repeats=${REPEATS:-3}
work=$(mktemp -d)
server=""
trap '[[ -n $server ]] && kill $server 2>/dev/null; rm -rf "$work"' EXIT

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# One play: a JSON line of its figures (from its report and the wall clock around it) appended to
# $work/<case>.jsonl, a line for the reader, and the game's own exit line.
play() {
  local case=$1
  shift
  local report=$work/report.jsonl
  rm -f "$report"
  local start end
  start=$(date +%s.%N)
  "$build/bin/ducktrail" --headless --autoplay --runs "$runs" --seed 1 --report "$report" "$@" \
    >"$work/out.txt" 2>"$work/err.txt"
  end=$(date +%s.%N)
  python3 - "$report" "$start" "$end" "$case" "$work/out.txt" "$work/$case.jsonl" <<'PY'
import json, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
wall = float(sys.argv[3]) - float(sys.argv[2])
case = sys.argv[4]
figures = {
    "runs": len(runs),
    "cleared": sum(r["result"] == "cleared" for r in runs),
    "frames": runs[-1]["program_frames"],
    "simulated_seconds": runs[-1]["program_sim_seconds"],
    "run_simulated_seconds": sum(r["sim_seconds"] for r in runs),
    "run_wall_seconds": sum(r["wall_seconds"] for r in runs),
    "program_wall_seconds": wall,
}
figures["runs_times_real_time"] = figures["run_simulated_seconds"] / figures["run_wall_seconds"]
figures["program_times_real_time"] = figures["simulated_seconds"] / wall
with open(sys.argv[6], "a") as out:
    out.write(json.dumps(figures) + "\n")
f = figures
print(f"{case}: {f['runs']} runs ({f['cleared']} cleared), {f['frames']} frames, {f['simulated_seconds']:.1f} s "
      f"simulated ({f['run_simulated_seconds']:.1f} s in the runs); whole program {wall:.3f} s wall, "
      f"{f['program_times_real_time']:.0f}x real time; runs {f['run_wall_seconds']:.3f} s, "
      f"{f['runs_times_real_time']:.0f}x")
with open(sys.argv[5]) as out:
    for line in out:
        if line.startswith("ducktrail: "):
            print("  the game says: " + line.strip())
PY
}

# The play with the median whole-program ratio of a case, printed and appended to BENCH_RESULTS.
median() {
  local case=$1 prefix=$2
  python3 - "$work/$case.jsonl" "$case" "$prefix" <<'PY'
import json, os, sys
plays = sorted((json.loads(line) for line in open(sys.argv[1])), key=lambda f: f["program_times_real_time"])
middle = plays[len(plays) // 2]
print(f"{sys.argv[2]}: median of {len(plays)}: whole program {middle['program_times_real_time']:.0f}x real time, "
      f"runs {middle['runs_times_real_time']:.0f}x")
if os.environ.get("BENCH_RESULTS"):
    with open(os.environ["BENCH_RESULTS"], "a") as out:
        for name, value in middle.items():
            out.write(f"{sys.argv[3]}{name}\t{value}\n")
PY
}

for _ in $(seq "$repeats"); do play embedded; done
median embedded ""

port=$((20000 + RANDOM % 20000))
"$build/bin/ducktrail-server" --listen "127.0.0.1:$port" --db "$work/bench.db" --title-config assets/title.toml \
  --log-level warn &
server=$!
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done

api="http://127.0.0.1:$port/v1/ducktrail"
# A new player with 30 cleared levels and the tutorial done: each repeat plays the same runs.
veteran() {
  local device=$1 ticket
  ticket=$(curl -sf -X POST "$api/login/device" -d "{\"device_id\":\"$device\",\"create_account\":true}" |
    sed -E 's/.*"session_ticket": *"([^"]+)".*/\1/')
  for grant in '{"currency":"LA","amount":30}' '{"currency":"LV","amount":1}'; do
    curl -sf -X POST "$api/currency/add" -H "Authorization: Bearer $ticket" -d "$grant" >/dev/null
  done
}

for repeat in $(seq "$repeats"); do
  veteran "bench-autoplay-device-$repeat"
  play 60-slot --device-id "bench-autoplay-device-$repeat" --backend-url "http://127.0.0.1:$port"
done
median 60-slot sixty_slot_
