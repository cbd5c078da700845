# Sourced by the browser tests and bench/browser_frames.sh: starts ducktrail-server serving the
# web build and its API on one origin, with a fresh database in a scratch folder, and stops it.
#   start_web_server <ducktrail-server> <web folder> <title config> <scratch folder> [port]
# sets server_pid and port (the one it listens on; port 0 lets the system choose).
start_web_server() {
  local server_bin=$1 web_root=$2 title_config=$3 work=$4
  "$server_bin" --listen "127.0.0.1:${5:-0}" --db "$work/backend.db" --title-config "$title_config" \
    --web-root "$web_root" --durability normal >"$work/server.log" 2>&1 &
  server_pid=$!
  port=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log" | head -1)
    [[ -n "$port" ]] && return 0
    sleep 0.1
  done
  cat "$work/server.log"
  echo "ducktrail-server did not start" >&2
  return 1
}

# Also when a test left it stopped with SIGSTOP.
stop_web_server() {
  [[ -n "${server_pid:-}" ]] || return 0
  kill -CONT "$server_pid" 2>/dev/null || true
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}
