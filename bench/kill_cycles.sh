#!/usr/bin/env bash
# Crash durability of the backend: cycles of writers adding currency with idempotency keys, the
# real ducktrail-server killed with SIGKILL at a random moment and restarted; every acknowledged
# write must be there exactly once and the database must pass PRAGMA integrity_check.
# Usage: bench/kill_cycles.sh [--cycles 100] [--durability full|normal] [--writers 8] [...]
# (bench/kill_cycles.py --help lists all); BUILD_DIR picks the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
exec python3 bench/kill_cycles.py --server "$build/bin/ducktrail-server" --title-config assets/title.toml "$@"
