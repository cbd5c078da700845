"""The Google Benchmark programs of build/bench/: each run with its JSON output, and one table
row per benchmark (the median of its repetitions where it has them) with its time per iteration
and its counters."""

import json
import re

from recorder.figures import Section, compact, significant
from recorder.runner import run

# Keys of a benchmark's JSON entry that are not user counters.
STANDARD_KEYS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "aggregate_name",
    "aggregate_unit", "error_occurred", "error_message", "label"
}
SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def time_text(value, unit):
    """A benchmark time in the unit that reads best: 20890 ns -> "20.9 µs"."""
    seconds = value * SECONDS_PER_UNIT.get(unit, 1e-9)
    for scale, name in ((1.0, "s"), (1e-3, "ms"), (1e-6, "µs")):
        if seconds >= scale:
            return f"{significant(seconds / scale)} {name}"
    return f"{significant(seconds / 1e-9)} ns"


def chosen_entries(entries):
    """Per benchmark (run_name), its median aggregate if it was repeated, else its one run."""
    by_run = {}
    for entry in entries:
        by_run.setdefault(entry.get("run_name", entry["name"]), []).append(entry)
    chosen = []
    for name, group in by_run.items():
        median = [e for e in group if e.get("run_type") == "aggregate" and e.get("aggregate_name") == "median"]
        iterations = [e for e in group if e.get("run_type") != "aggregate"]
        if median:
            chosen.append((name, median[0], max(len(iterations), median[0].get("repetitions", 0))))
        elif iterations:
            chosen.append((name, iterations[0], 1))
    return chosen


def counters_text(entry):
    parts = []
    for key, value in entry.items():
        if key in STANDARD_KEYS or not isinstance(value, (int, float)):
            continue
        if key == "items_per_second":
            parts.append(f"{compact(value)} items/s")
        elif key == "bytes_per_second":
            parts.append(f"{compact(value)}B/s")
        else:
            parts.append(f"{key} {compact(value)}")
    if entry.get("label"):
        parts.append(entry["label"])
    return ", ".join(parts)


def google_benchmark(ctx, key, title, program, wrapper=(), env=None, notes=()):
    """Runs build/bench/<program> (inside `wrapper`, e.g. xvfb-run or taskset) and tabulates it."""
    section = Section(key, title, notes=list(notes))
    out = ctx.logs / f"{program}.json"
    argv = [*wrapper, ctx.build / "bench" / program, f"--benchmark_out={out}", "--benchmark_out_format=json"]
    if ctx.quick:
        argv.append("--benchmark_min_time=0.05")  # benchmarks with a fixed MinTime keep theirs
    section.command = " ".join(str(a) for a in [*wrapper, f"{ctx.relative_build()}/bench/{program}"])
    run(ctx, program, argv, env=env)
    data = json.loads(out.read_text())
    section.headers = ["benchmark", "time per iteration", "CPU time", "iterations", "counters"]
    for name, entry, repetitions in chosen_entries(data.get("benchmarks", [])):
        unit = entry.get("time_unit", "ns")
        if entry.get("error_occurred"):
            section.rows.append([f"`{name}`", "error", "", "", entry.get("error_message", "")])
            continue
        aggregate = entry.get("run_type") == "aggregate"
        shown_name = f"`{re.sub(r'/repeats:[0-9]+', '', name)}`" + (f" (median of {repetitions})" if aggregate else "")
        section.rows.append([
            shown_name, time_text(entry["real_time"], unit), time_text(entry["cpu_time"], unit),
            "" if aggregate else f"{int(entry.get('iterations', 0)):,}", counters_text(entry)
        ])
    return section
