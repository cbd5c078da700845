"""The whole game measured: headless bot runs against real time (bench/autoplay_speed.sh) and
the game in a window under Xvfb (bench/game_window_speed.sh), whose every frame time feeds the
record's frame-time histogram."""

import json
import re

from recorder.figures import Section, at_least, at_most, number, significant
from recorder.runner import read_results, run

HEADLESS_TARGET_RUNS = 20
WINDOW_FPS = 45


def headless(ctx):
    runs = 5 if ctx.quick else HEADLESS_TARGET_RUNS
    section = Section("headless", "Headless run speed (bench/autoplay_speed.sh)")
    section.command = f"bench/autoplay_speed.sh {runs} {ctx.relative_build()}"
    results = ctx.logs / "autoplay_speed.tsv"
    results.unlink(missing_ok=True)
    run(ctx, "autoplay_speed", ["bench/autoplay_speed.sh", runs, ctx.build], env={"BENCH_RESULTS": results})
    r = read_results(results)
    section.notes.append(f"`ducktrail --headless --autoplay --runs {runs} --seed 1` on its embedded backend and a "
                         "throwaway profile (the median of three plays); simulated time counts every frame, menus "
                         "and panels included, against the wall clock from the program's start to its exit.")
    section.headers = ["figure", "value"]
    section.rows = [
        ["runs (cleared)", f"{r.get('runs', 0):.0f} ({r.get('cleared', 0):.0f})"],
        ["simulated play", f"{r.get('simulated_seconds', 0):.1f} s"],
        ["wall time during the runs", f"{r.get('run_wall_seconds', 0):.3f} s"],
        ["wall time of the whole program", f"{r.get('program_wall_seconds', 0):.2f} s"],
        ["during the runs, × real time", f"{number(r.get('runs_times_real_time'))}×"],
        ["whole program, × real time", f"{number(r.get('program_times_real_time'))}×"],
    ]
    ratio = r.get("program_times_real_time")
    section.judge(f"headless: {runs} seeded bot runs, whole program (start to exit), × real time", ratio,
                  at_least(1000, "≥ 1,000×"), f"{number(ratio)}×",
                  "" if runs == HEADLESS_TARGET_RUNS else f"{runs} runs in a quick record")
    return section


def window(ctx):
    frames = 450 if ctx.quick else 1800
    section = Section("window", "Render frame time in a window under Xvfb (bench/game_window_speed.sh)")
    section.command = f"bench/game_window_speed.sh {frames} {ctx.relative_build()}"
    stats_file = ctx.logs / "frame_stats.json"
    output = run(ctx, "game_window_speed", ["bench/game_window_speed.sh", frames, ctx.build],
                 env={"FRAME_STATS": stats_file})
    stats = json.loads(stats_file.read_text())
    memory = re.search(r"peak memory (\d+) KiB", output)
    section.notes.append(f"The autoplay bot plays {frames} frames in a 1080×1920 Xvfb window (Mesa llvmpipe), "
                         f"paced to the game's {WINDOW_FPS} fps target; frame time is wall time between frames.")
    section.headers = ["figure", "value"]
    section.rows = [
        ["frames", f"{stats.get('frames', 0):,}"],
        ["frames per second", f"{stats.get('fps', 0):.1f}"],
        ["median frame time", f"{significant(stats.get('median_ms'))} ms"],
        ["99th percentile frame time", f"{significant(stats.get('p99_ms'))} ms"],
        ["worst frame time", f"{significant(stats.get('max_ms'))} ms"],
        ["program start to first frame on screen", f"{significant(stats.get('first_frame_ms'))} ms"],
    ]
    if memory:
        section.rows.append(["peak resident memory (the larger of the game and Xvfb)", f"{int(memory.group(1)) / 1024:.0f} MB"])
    fps, p99 = stats.get("fps"), stats.get("p99_ms")
    section.judge("window: frames per second (paced to 45)", fps, at_least(WINDOW_FPS - 0.5, "45 fps"),
                  f"{fps:.1f}" if fps is not None else None)
    section.judge("window: 99th percentile frame time", p99, at_most(25, "≤ 25 ms"),
                  f"{significant(p99)} ms" if p99 is not None else None)
    # The game counts frame times in narrow buckets: one time per frame, at its bucket's middle.
    frame_ms = [ms for ms, count in stats.get("histogram_ms", []) for _ in range(count)]
    ctx.plots["frames"] = {"frame_ms": frame_ms, "p99_ms": p99, "fps": fps}
    return section
