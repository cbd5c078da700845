#!/usr/bin/env bash
# Memory soak of the game: headless autoplay runs, run after run, against the embedded backend
# (a throwaway profile), sampling the process's resident memory (VmRSS) every second. Prints the
# first, after-warm-up, last and largest samples and fails when the last is more than the
# allowed share above the sample taken once the warm-up runs have finished (memory not flat),
# or when the game fails or reports fewer runs than asked for.
# Usage: bench/soak.sh [runs 1000] [warm-up runs 50] [allowed growth percent 10];
# BUILD_DIR picks the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000}
warmup=${2:-50}
allowed=${3:-10}
build=${BUILD_DIR:-build}
work=$(mktemp -d "${TMPDIR:-/tmp}/ducktrail-soak.XXXXXX")
game=""
trap '[[ -n $game ]] && kill "$game" 2>/dev/null; rm -rf "$work"' EXIT

report=$work/report.jsonl
samples=$work/rss.tsv  # seconds, finished runs, VmRSS in kB
: >"$report"
start=$(date +%s.%N)
"$build/bin/ducktrail" --headless --autoplay --runs "$runs" --seed 1 --report "$report" --log-level warn \
  >"$work/game.log" 2>&1 &
game=$!

elapsed() { awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN {printf "%.1f", n - s}'; }
while kill -0 "$game" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$game/status" 2>/dev/null || true)
  [[ -n $rss ]] && printf '%s\t%s\t%s\n' "$(elapsed)" "$(wc -l <"$report")" "$rss" >>"$samples"
  sleep 1
done
status=0
wait "$game" || status=$?
game=""
seconds=$(elapsed)
finished=$(wc -l <"$report")

if [[ $status -ne 0 || $finished -lt $runs ]]; then
  echo "soak: the game exited with $status after $finished of $runs runs; its log ends:" >&2
  tail -20 "$work/game.log" >&2
  exit 1
fi
[[ -s $samples ]] || { echo "soak: no memory samples (the game ended within a second)" >&2; exit 1; }

awk -F'\t' -v warmup="$warmup" -v allowed="$allowed" -v runs="$finished" -v seconds="$seconds" '
  NR == 1 { first = $3 }
  !settled && $2 >= warmup { settled = $3; settled_at = $2 }
  { last = $3; last_at = $2; if ($3 > max) max = $3 }
  END {
    if (!settled) { settled = last; settled_at = last_at }
    growth = (last - settled) * 100.0 / settled
    printf "soak: %d runs in %s s, %d samples; VmRSS first %.1f MB, after %d runs %.1f MB, last %.1f MB " \
           "(after %d runs, %+.1f%%), max %.1f MB\n", runs, seconds, NR, first / 1024, settled_at, settled / 1024,
           last / 1024, last_at, growth, max / 1024
    fflush()
    if (growth > allowed) {
      printf "soak: memory grew %.1f%% after the warm-up, more than the %d%% allowed\n", growth, allowed > "/dev/stderr"
      exit 1
    }
  }' "$samples"
