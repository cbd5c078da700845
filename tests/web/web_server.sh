# Sourced by the browser tests and bench/browser_frames.sh: where scripts/setup puts
# puppeteer-core, and ducktrail-server serving the web build and its API on one origin, with a
# fresh database in a scratch folder of its own.
#   start_web_server <ducktrail-server> <web folder> <title config> [port]
# sets server_pid, port (the one it listens on; port 0 lets the system choose) and web_work (the
# scratch folder, holding server.log); the server is stopped and the folder removed on exit.
web_node_modules=${DUCKTRAIL_WEB_TEST_NODE:-${XDG_CACHE_HOME:-$HOME/.cache}/ducktrail/web-test-node}/node_modules
server_pid=""
web_work=""

# Also when a test left it stopped with SIGSTOP.
stop_web_server() {
  if [[ -n "$server_pid" ]]; then
    kill -CONT "$server_pid" 2>/dev/null || true
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  [[ -z "$web_work" ]] || rm -rf "$web_work"
}

start_web_server() {
  local server_bin=$1 web_root=$2 title_config=$3
  web_work=$(mktemp -d)
  trap stop_web_server EXIT
  "$server_bin" --listen "127.0.0.1:${4:-0}" --db "$web_work/backend.db" --title-config "$title_config" \
    --web-root "$web_root" --durability normal >"$web_work/server.log" 2>&1 &
  server_pid=$!
  port=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$web_work/server.log" | head -1)
    [[ -n "$port" ]] && return 0
    sleep 0.1
  done
  cat "$web_work/server.log"
  echo "ducktrail-server did not start" >&2
  return 1
}
