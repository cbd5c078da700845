#!/usr/bin/env bash
# The game in a real window under Xvfb (Mesa llvmpipe), played by the autoplay bot: frames per
# second at the game's own 45 fps target, the 99th-percentile frame time, and the times from
# the start to the window's first picture (window_shown_ms: the sky) and to the first frame on
# screen (first_frame_ms). Usage: bench/game_window_speed.sh [frames] [build-dir]; FRAME_STATS=FILE
# keeps the game's frame statistics (JSON, with the frame-time histogram) in FILE.
set -euo pipefail
frames=${1:-1800}
build=${2:-build}
if [[ -n ${FRAME_STATS:-} ]]; then
  stats=$FRAME_STATS
else
  stats=$(mktemp)
  trap 'rm -f "$stats"' EXIT
fi
/usr/bin/time -f "peak memory %M KiB" xvfb-run -a -s "-screen 0 1080x1920x24" \
  "$build/bin/ducktrail" --autoplay --frames "$frames" --frame-stats "$stats"
python3 -c 'import json, sys; s = json.load(open(sys.argv[1])); s.pop("frame_ms", None); print(json.dumps(s, indent=2))' "$stats"
