"""The record's PNG plots, drawn with gnuplot: server throughput and p99 per route against the
server's cores, with the targets as dashed lines, and the histogram of the window run's frame
times with the 45 fps frame and the p99 target marked. Each returns the PNG's file name, or
None when the record has no data for it."""

import math
import subprocess

from recorder.server_benchmarks import P99_TARGET_MS, ROUTES, SCALING_TARGET, WRITES

COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd"]
TERMINAL = 'set terminal pngcairo size 960,640 font "DejaVu Sans,11" linewidth 1.5'


def gnuplot(script, log):
    """Runs a gnuplot script; its errors go to the log and raise."""
    result = subprocess.run(["gnuplot"], input=script, text=True, capture_output=True)
    with open(log, "a") as out:
        out.write(script + "\n" + result.stdout + result.stderr)
    if result.returncode != 0:
        raise RuntimeError(f"gnuplot failed: {result.stderr.strip()}")


def server_data(ctx):
    server = ctx.plots.get("server") or {}
    cores = sorted(server)
    data = ctx.logs / "server.dat"
    with open(data, "w") as out:
        out.write("# server cores, then per route: requests/s, p99 ms\n")
        for n in cores:
            values = []
            for route, _, _ in ROUTES:
                rps, p99 = server[n].get(route, (None, None))
                values += ["NaN" if rps is None else f"{rps:.1f}", "NaN" if p99 is None else f"{p99:.3f}"]
            out.write(f"{n} {' '.join(values)}\n")
    return server, cores, data


def dash(x0, x1, y, colour):
    return f"set arrow from {x0},{y} to {x1},{y} nohead dt (6,3) lw 2.5 lc rgb '{colour}' back"


def skipped_label(server):
    """A note at the 4-core position when the machine had too few cores for it."""
    if 4 in server:
        return []
    return ['set label 3 "4 cores: skipped,\\nthe machine has too few" at 4, graph 0.5 center tc rgb "gray40"']


def common_axes(cores, title, ylabel):
    return "\n".join([
        TERMINAL, f'set title "{title}"', 'set xlabel "server cores (pinned with taskset; wrk on other cores)"',
        "set bmargin 8",
        f'set ylabel "{ylabel}"', "set xrange [1.5:4.5]",
        "set xtics (" + ", ".join(f'"{n}" {n}' for n in (2, 4)) + ")", "set grid ytics",
        "set key outside below center maxrows 2 width 2", "set yrange [0:*]", "set border 3", "set tics nomirror"
    ])


def throughput_plot(ctx, docs, runs_text):
    server, cores, data = server_data(ctx)
    if not cores:
        return None
    name = "perf-throughput.png"
    targets = ctx.plots.get("server_targets", {})
    lines, clauses = [], []
    # Routes that share a target share its dash, each drawing its part in its own colour.
    sharing = {}
    for route, _, _ in ROUTES:
        if route in targets:
            sharing.setdefault(targets[route], []).append(route)
    for i, (route, label, _) in enumerate(ROUTES):
        column = 2 + 2 * i
        clauses.append(f"'{data}' using 1:(${column}/1000) with linespoints pt 7 ps 1.3 lc rgb '{COLOURS[i]}' "
                       f"title '{label}'")
        if route in targets:
            group = sharing[targets[route]]
            left = 1.75 + 0.5 * group.index(route) / len(group)
            lines.append(dash(left, left + 0.5 / len(group), targets[route] / 1000, COLOURS[i]))
        two = server.get(2, {}).get(route, (None, None))[0]
        if route in WRITES and 4 in server and two:
            lines.append(dash(3.75, 4.25, SCALING_TARGET * two / 1000, COLOURS[i]))
    clauses.append("NaN with lines dt (6,3) lw 2.5 lc rgb 'gray40' title 'target (route colour)'")
    if 4 in server:
        lines.append('set label 1 "writes at 4 cores: target 1.7 × their 2-core figure" at graph 0.02, graph 0.97 '
                     'font ",9"')
    script = "\n".join([
        common_axes(cores, f"Server throughput per route ({runs_text})", "thousand requests per second"),
        *skipped_label(server), *lines, f"set output '{docs / name}'", "plot " + ", \\\n  ".join(clauses)
    ])
    gnuplot(script, ctx.logs / "gnuplot.log")
    return name


def p99_plot(ctx, docs, runs_text):
    server, cores, data = server_data(ctx)
    if not cores:
        return None
    name = "perf-p99.png"
    # The target line first, so that the routes' points are drawn over it.
    clauses = [f"{P99_TARGET_MS} with lines dt (6,3) lw 2.5 lc rgb 'red' title 'target: p99 ≤ {P99_TARGET_MS} ms'"]
    clauses += [
        f"'{data}' using 1:{3 + 2 * i} with linespoints pt 7 ps 1.3 lc rgb '{COLOURS[i]}' title '{label}'"
        for i, (_, label, _) in enumerate(ROUTES)
    ]
    script = "\n".join([
        common_axes(cores, f"Server 99th percentile latency per route ({runs_text})", "p99 latency (ms)"),
        *skipped_label(server),
        f"set output '{docs / name}'", "plot " + ", \\\n  ".join(clauses)
    ])
    gnuplot(script, ctx.logs / "gnuplot.log")
    return name


def frame_time_plot(ctx, docs):
    frames = ctx.plots.get("frames") or {}
    times = frames.get("frame_ms") or []
    if not times:
        return None
    name = "perf-frame-times.png"
    p99 = frames.get("p99_ms")
    width = 0.5
    limit = max(30.0, min(max(times), 3 * (p99 or 25)))
    limit = math.ceil(limit / 5) * 5
    counts = {}
    for t in times:
        if t <= limit:
            b = math.floor(t / width)
            counts[b] = counts.get(b, 0) + 1
    beyond = sum(1 for t in times if t > limit)
    data = ctx.logs / "frames.dat"
    with open(data, "w") as out:
        out.write("# frame time bin centre (ms), frames\n")
        for b in sorted(counts):
            out.write(f"{(b + 0.5) * width:.3f} {counts[b]}\n")
    frame = 1000 / 45
    marks = [
        f"set arrow from {frame},graph 0 to {frame},graph 1 nohead dt 3 lw 2 lc rgb 'gray30' front",
        f"set arrow from 25,graph 0 to 25,graph 1 nohead dt 2 lw 2 lc rgb 'red' front",
    ]
    clauses = [
        f"'{data}' using 1:2 with boxes fs solid 0.7 lc rgb '{COLOURS[0]}' title 'frames'",
        "NaN with lines dt 3 lw 2 lc rgb 'gray30' title '22.2 ms: one frame at 45 fps'",
        "NaN with lines dt 2 lw 2 lc rgb 'red' title 'target: p99 ≤ 25 ms'",
    ]
    if p99:
        marks.append(f"set arrow from {p99},graph 0 to {p99},graph 1 nohead lw 2 lc rgb '{COLOURS[2]}' front")
        clauses.append(f"NaN with lines lw 2 lc rgb '{COLOURS[2]}' title 'measured p99: {p99:.1f} ms'")
    if beyond:
        marks.append(f'set label 2 "{beyond} frames beyond {limit:.0f} ms (worst {max(times):.0f} ms)" '
                     'at graph 0.98, graph 0.6 right')
    fps = frames.get("fps")
    title = f"Frame times of the window run ({len(times):,} frame times" + (f", {fps:.1f} fps)" if fps else ")")
    script = "\n".join([
        TERMINAL, f'set title "{title}"', 'set xlabel "frame time (ms), 0.5 ms bins"',
        'set ylabel "frames (log scale)"', "set logscale y", "set yrange [0.8:*]", f"set xrange [0:{limit}]",
        "set boxwidth 0.45", "set grid ytics", "set key top right opaque box", "set border 3", "set tics nomirror", *marks,
        f"set output '{docs / name}'", "plot " + ", \\\n  ".join(clauses)
    ])
    gnuplot(script, ctx.logs / "gnuplot.log")
    return name
