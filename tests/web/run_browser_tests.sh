#!/usr/bin/env bash
# The browser tests (browser_test.js) against a real ducktrail-server serving the web build and
# its API on one origin, with a fresh database. Exits 77 (CTest: skipped) with the reason when
# the web build, Chromium or puppeteer-core is absent, or fails then when DUCKTRAIL_WEB_TESTS=required
# (CI, which builds the page first).
#   run_browser_tests.sh <ducktrail-server> <web folder> <assets folder>
set -euo pipefail
server_bin=$1 web_root=$2 assets=$3
here=$(cd "$(dirname "$0")" && pwd)
skip() {
  if [[ ${DUCKTRAIL_WEB_TESTS:-} == required ]]; then
    echo "FAILED: $*" >&2
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}
[[ -f "$web_root/index.html" ]] || skip "no web build in $web_root (scripts/build-web makes it)"
chromium=${CHROMIUM:-/usr/bin/chromium}
[[ -x "$chromium" ]] || skip "no Chromium at $chromium (scripts/setup installs it)"
source "$here/web_server.sh"
node_modules=$web_node_modules
[[ -d "$node_modules/puppeteer-core" ]] || skip "no puppeteer-core in $node_modules (scripts/setup installs it)"
start_web_server "$server_bin" "$web_root" "$assets/title.toml" || exit 1

shots=${DUCKTRAIL_WEB_SHOTS:-$web_work/shots}
mkdir -p "$shots"
status=0
DUCKTRAIL_SERVER_PID=$server_pid CHROMIUM=$chromium NODE_PATH=$node_modules \
  node "$here/browser_test.js" "http://127.0.0.1:$port" "$here/fixtures/tutorial_prize_duck.replay" "$shots" || status=$?
[[ $status -eq 0 ]] || { echo "--- server log (last lines)"; tail -20 "$web_work/server.log"; }
exit $status
