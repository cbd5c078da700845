#!/usr/bin/env bash
# The browser build's frames per second and 99th-percentile frame time at 540x960 in headless
# Chromium with SwiftShader (software WebGL), from the page's own frame statistics over a measured
# stretch after a warm-up: the menu (MODE=menu, the default) or the tutorial played by its replay
# (MODE=run). Starts ducktrail-server with the web build on a scratch database. Prints one JSON
# line per round.
#   bench/browser_frames.sh [rounds] [build-dir] [web-build-dir]
# WARMUP and SECONDS_MEASURED (seconds; 4 and 10), PORT (0: any), DEVICE_SCALE (1), TRACE=FILE (a
# DevTools trace of the last round's measured stretch; TRACE_CATEGORIES=a,b,... to choose them),
# SWITCHES=default|plain: the switches the browser tests use (tests/web/chromium_switches), or
# headless with SwiftShader alone; EXTRA_SWITCHES adds some, one a line (say --disable-gpu-vsync).
# Run it pinned (taskset) and note the load: SwiftShader draws on every core it gets.
set -euo pipefail
rounds=${1:-1}
build=${2:-build}
web=${3:-build-web}/web
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
source "$repo/tests/web/web_server.sh"
node_modules=$web_node_modules
[[ -f "$web/index.html" ]] || { echo "no web build in $web (scripts/build-web)" >&2; exit 1; }
[[ -d "$node_modules/puppeteer-core" ]] || { echo "no puppeteer-core in $node_modules (scripts/setup)" >&2; exit 1; }
start_web_server "$build/bin/ducktrail-server" "$web" "$repo/assets/title.toml" "${PORT:-0}" || exit 1

# The drawing buffer stays at the page's full size (540x960): the page would otherwise shrink it
# while frames are slow.
query="?full-density"
if [[ ${MODE:-menu} == run ]]; then
  replay=$(grep -v '^#' "$repo/tests/web/fixtures/tutorial_prize_duck.replay" | grep . | paste -sd ';')
  query+="&seed=3&replay=$(node -e 'console.log(encodeURIComponent(process.argv[1]))' "$replay")"
fi
case ${SWITCHES:-default} in
  default) switches=$(cat "$repo/tests/web/chromium_switches") ;;
  plain) switches=$(printf '%s\n' --headless=new --use-angle=swiftshader --use-gl=angle \
    --enable-unsafe-swiftshader --no-sandbox --mute-audio --window-size=540,960) ;;
  *) echo "SWITCHES is default or plain" >&2; exit 1 ;;
esac
switches+=$'\n'${EXTRA_SWITCHES:-}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
  trace=""
  [[ $round == "$rounds" ]] && trace=${TRACE:-}
  CHROMIUM_ARGS=$switches TRACE=$trace NODE_PATH=$node_modules \
    node "$here/browser_frames.js" "http://127.0.0.1:$port/$query" "${WARMUP:-4}" "${SECONDS_MEASURED:-10}"
done
