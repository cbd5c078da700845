"""The backend measured: the storage layer at a million players (storage_bench), the server's
throughput and latency per route at 2 and 4 cores (bench/server_load.sh, the server and wrk
pinned to separate cores, each route's median of several runs), and the same under connection
pressure and overload (bench/server_connections.sh)."""

import re

from recorder.figures import Section, at_least, at_most, number, significant
from recorder.google_benchmarks import google_benchmark
from recorder.machine import cpu_list
from recorder.runner import BenchFailed, free_port, read_results, run

# Route, its name in the record, and its 2-core throughput target (requests/s).
ROUTES = [
    ("leaderboard", "leaderboard top 20", 40000),
    ("inventory", "inventory", 40000),
    ("currency_add", "currency add", 25000),
    ("login_new", "new-device login", 15000),
    ("login_existing", "existing login", 25000),
]
WRITES = ("currency_add", "login_new", "login_existing")
P99_TARGET_MS = 10
SCALING_TARGET = 1.7
RSS_TARGET_MB = 200
LOAD_CORES = 4  # cores for wrk, at most; it gets at least 2
PLAYERS = 100000


def needed_cores(server_cores):
    return server_cores + 2


def skip_text(needed, ctx):
    return f"skipped: needs {needed} cores (the record may use {len(ctx.cores)})"


def storage(ctx):
    players = 100000 if ctx.quick else 1000000
    cores = cpu_list(ctx.cores[:2])
    return google_benchmark(
        ctx, "storage", f"Storage layer at {players:,} players (storage_bench)", "storage_bench",
        wrapper=["taskset", "-c", cores], env={"STORAGE_BENCH_PLAYERS": players},
        notes=[f"SQLite storage without HTTP, pinned to cores {cores}; the seeded database is kept in $TMPDIR "
               "for later runs."])


def median_run(runs, route):
    """The run of a route with the median throughput (the middle of an odd count)."""
    measured = [r for r in runs if f"{route}.requests_per_second" in r]
    if not measured:
        return None
    measured.sort(key=lambda r: r[f"{route}.requests_per_second"])
    return measured[len(measured) // 2]


def server_load(ctx):
    runs = 1 if ctx.quick else 3
    duration = "3s" if ctx.quick else "30s"
    section = Section("server", "Server throughput and latency per route (bench/server_load.sh)")
    configs, skipped = [], {}
    for server_cores in (2, 4):
        if len(ctx.cores) < needed_cores(server_cores):
            skipped[server_cores] = skip_text(needed_cores(server_cores), ctx)
            continue
        server = ctx.cores[:server_cores]
        wrk = ctx.cores[server_cores:server_cores + LOAD_CORES]
        configs.append((server_cores, cpu_list(server), cpu_list(wrk)))
    if not configs:
        return skip_routes(section, ROUTES, "2 cores", skipped[2])
    section.command = (f"SERVER_CPUS=… WRK_CPUS=… DURATION={duration} bench/server_load.sh {ctx.relative_build()}"
                       f" (× {runs} per core count, alternating)")
    section.notes.append(
        f"SQLite with synchronous=FULL, {PLAYERS:,} seeded players, wrk with 4 threads and 64 connections, "
        f"{runs} × {duration[:-1]} s per route on a fresh database each run; each route's median run by requests/s "
        "is shown (its p50 and p99 with it); the server's CPU time per request is the figure other load on "
        "the machine disturbs least. Cores: " +
        "; ".join(f"{n}-core server on {s}, wrk on {w}" for n, s, w in configs) + ".")
    for n, text in skipped.items():
        section.notes.append(f"{n}-core server: {text}.")

    results = {n: [] for n, _, _ in configs}
    failures = []
    for index in range(runs):
        for server_cores, server, wrk in configs:
            ctx.progress(f"  server_load.sh run {index + 1}/{runs}: server on {server}, wrk on {wrk}")
            file = ctx.logs / f"server_load_{server_cores}cores_run{index + 1}.tsv"
            file.unlink(missing_ok=True)
            env = {"SERVER_CPUS": server, "WRK_CPUS": wrk, "DURATION": duration, "PORT": free_port(),
                   "BENCH_RESULTS": file}
            try:
                run(ctx, f"server_load_{server_cores}cores_run{index + 1}", ["bench/server_load.sh", ctx.build],
                    env=env)
            except BenchFailed as failure:
                failures.append(f"run {index + 1} on {server_cores} cores failed: {failure}")
                continue
            results[server_cores].append(read_results(file))
    section.notes += failures
    tabulate_load(ctx, section, results, skipped, runs)
    return section


def tabulate_load(ctx, section, results, skipped, runs):
    medians = tabulate_medians(section, ROUTES, results, "server cores", "server CPU per request")
    ctx.plots["server"] = {
        cores: {route: (medians[(route, cores)][f"{route}.requests_per_second"],
                        medians[(route, cores)].get(f"{route}.p99_ms"))
                for route, _, _ in ROUTES if (route, cores) in medians}
        for cores in results
    }
    ctx.plots["server_targets"] = {route: target for route, _, target in ROUTES}

    quick = "quick record: 1 short run" if ctx.quick else ""
    judge_routes(section, ROUTES, lambda route: medians.get((route, 2)), "2 cores", P99_TARGET_MS, quick)
    judge_scaling(section, [r for r in ROUTES if r[0] in WRITES], medians, 2, 4,
                  lambda name: f"{name}, 4 cores against 2", SCALING_TARGET, skipped.get(4), quick)
    peaks = [r["server.peak_rss_kib"] for server_runs in results.values() for r in server_runs
             if "server.peak_rss_kib" in r]
    peak = max(peaks) / 1024 if peaks else None
    section.judge("peak server RSS over a load run (all five routes)", peak,
                  at_most(RSS_TARGET_MB, f"≤ {RSS_TARGET_MB} MB"), f"{peak:.0f} MB" if peak is not None else None,
                  f"largest of {len(peaks)} runs")
    if 4 not in skipped and medians:
        reads = [f"{n} {medians[(r, 4)][f'{r}.requests_per_second'] / medians[(r, 2)][f'{r}.requests_per_second']:.2f}×"
                 for r, n, _ in ROUTES if r not in WRITES and (r, 2) in medians and (r, 4) in medians]
        if reads:
            section.notes.append("Reads, 4 cores against 2 (no target): " + ", ".join(reads) + ".")


def tabulate_medians(section, routes, results, setup_column, cpu_column):
    """A row per route and setup (results: setup -> its runs) with the route's median run and the
    throughput of every run; returns those median runs keyed by (route, setup)."""
    section.headers = ["route", setup_column, "requests/s", "p50", "p99", cpu_column, "failed responses",
                       "requests/s of each run"]
    medians = {}
    for route, name, _ in routes:
        for setup, setup_runs in results.items():
            chosen = median_run(setup_runs, route)
            if chosen is None:
                continue
            medians[(route, setup)] = chosen
            section.rows.append([
                name, str(setup), number(chosen[f"{route}.requests_per_second"]),
                f"{significant(chosen.get(f'{route}.p50_ms'))} ms", f"{significant(chosen.get(f'{route}.p99_ms'))} ms",
                f"{significant(chosen.get(f'{route}.server_cpu_us_per_request'))} µs",
                number(chosen.get(f"{route}.failed_responses")),
                ", ".join(number(r.get(f"{route}.requests_per_second")) for r in setup_runs)
            ])
    return medians


def skip_routes(section, routes, label, reason):
    """A section that did not run: every route's throughput figure is judged missing, with why."""
    section.skipped = reason
    for _, name, target in routes:
        section.judge_missing(f"{name}, {label}: requests/s", at_least(target, f"≥ {number(target)}/s"), reason)
    return section


def judge_routes(section, routes, chosen_run, label, p99_target, quick):
    """Each route's requests/s against its target and its p99 against `p99_target`, from the run
    `chosen_run(route)` gives (None when there is none)."""
    for route, name, target in routes:
        chosen = chosen_run(route)
        rps = chosen.get(f"{route}.requests_per_second") if chosen else None
        p99 = chosen.get(f"{route}.p99_ms") if chosen else None
        failed = chosen.get(f"{route}.failed_responses", 0) if chosen else 0
        note = ", ".join(t for t in (f"{failed:.0f} failed responses" if failed else "", quick) if t)
        section.judge(f"{name}, {label}: requests/s", rps, at_least(target, f"≥ {number(target)}/s"),
                      number(rps) if rps is not None else None, note)
        section.judge(f"{name}, {label}: p99", p99, at_most(p99_target, f"≤ {p99_target} ms"),
                      f"{significant(p99)} ms" if p99 is not None else None, quick)


def judge_scaling(section, routes, medians, base, scaled, figure_of, target_ratio, skipped, quick):
    """Each route's requests/s in the `scaled` setup against the `base` one (medians keyed by
    (route, setup)), against `target_ratio`; `skipped` says why the scaled setup did not run."""
    target = at_least(target_ratio, f"≥ {target_ratio}×")
    for route, name, _ in routes:
        figure = figure_of(name)
        if skipped:
            section.judge_missing(figure, target, skipped)
            continue
        low, high = medians.get((route, base)), medians.get((route, scaled))
        key = f"{route}.requests_per_second"
        ratio = high[key] / low[key] if low and high and low[key] else None
        section.judge(figure, ratio, target, f"{ratio:.2f}×" if ratio is not None else None, quick)


def server_connections(ctx):
    section = Section("connections", "Server under connection pressure and overload (bench/server_connections.sh)")
    needed = 6
    if len(ctx.cores) < needed:
        section.skipped = skip_text(needed, ctx)
        return section
    cores = ctx.cores
    server, hold = cores[:2], cores[-2:]
    middle = cores[2:-2]
    env = {
        "SERVER_CPUS": cpu_list(server), "WRK_CPUS": cpu_list(middle[:LOAD_CORES]), "HOLD_CPUS": cpu_list(hold),
        "OVERLOAD_CPUS": cpu_list(middle[:8]), "OVERLOAD_THREADS": min(8, len(middle)), "PORT": free_port(),
        "DURATION": "3s" if ctx.quick else "10s"
    }
    if ctx.quick:
        env.update({"IDLE": 2000, "SLOW": 100, "PROBES": 5})
    section.command = " ".join(f"{k}={v}" for k, v in env.items() if k != "PORT") + \
        f" bench/server_connections.sh {ctx.relative_build()}"
    output = run(ctx, "server_connections", ["bench/server_connections.sh", ctx.build], env=env)
    section.notes.append(f"{env.get('IDLE', 10000):,} idle and {env.get('SLOW', 500):,} slow-loris connections held "
                         f"open against the server on cores {env['SERVER_CPUS']}; probes and sampler on "
                         f"{env['HOLD_CPUS']}; wrk on {env['WRK_CPUS']} ({env['OVERLOAD_CPUS']} when overloading).")
    section.headers = ["figure", "value"]
    section.rows = parse_connections(output)
    if not section.rows:
        section.notes.append("Its output was not recognised; the figures are in the log only.")
    return section


def parse_connections(output):
    """Rows of the figures bench/server_connections.sh prints, read from its human output."""
    rows, header, scenario = [], "", ""
    for line in output.splitlines():
        if line.startswith("#####"):
            header = line
            match = re.search(r"(?:capacity|overload): .*?(\w+) (?:with|every)", line)
            scenario = match.group(1) if match else ""
            match = re.search(r"overload: .*?(\w+) every .*?~(\d+) requests/s", line)
            if match:
                rows.append([f"{match.group(1)} overload: offered", f"{number(float(match.group(2)))}/s"])
            continue
        probe = re.match(r"\s+(\S+)\s+(\d+) answered: min ([\d.]+) ms, median ([\d.]+) ms, max ([\d.]+) ms", line)
        if probe and "probes" in header:
            held = "without" not in header
            rows.append([f"{probe.group(1)} on a new connection, {'with' if held else 'without'} the held ones",
                         f"median {probe.group(4)} ms (max {probe.group(5)} ms)"])
            continue
        held = re.match(r"\s+(\w+) held against not: requests/s ([+-]?[\d.]+) %, server CPU per request "
                        r"([+-]?[\d.]+) %, p99 ([\d.]+) ms vs ([\d.]+) ms", line)
        if held:
            rows.append([f"{held.group(1)} with held connections against without",
                         f"requests/s {held.group(2)} %, CPU per request {held.group(3)} %, "
                         f"p99 {held.group(4)} ms vs {held.group(5)} ms"])
            continue
        status = re.match(r"\s+status (\d+): (\d+) answers, median ([\d.]+) ms, p99 ([\d.]+) ms", line)
        if status and header.startswith("##### overload"):
            rows.append([f"{scenario} overload: sampled answers with status {status.group(1)}",
                         f"{int(status.group(2)):,}, median {status.group(3)} ms, p99 {status.group(4)} ms"])
            continue
        rate = re.match(r"Requests/sec:\s+([\d.]+)", line.strip())
        if rate and (header.startswith("##### capacity") or header.startswith("##### overload")):
            kind = "capacity: answered" if header.startswith("##### capacity") else "overload: wrk's answers (200 and 503)"
            rows.append([f"{scenario} {kind}", f"{number(float(rate.group(1)))}/s"])
            continue
        memory = re.search(r"VmHWM: (\d+) kB", line)
        if memory:
            rows.append(["server peak RSS", f"{int(memory.group(1)) / 1024:.0f} MB"])
    return rows
