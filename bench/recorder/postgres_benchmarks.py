"""The backend on PostgreSQL (bench/server_load.sh with DB=postgres): one instance on 2 cores with a
throwaway PostgreSQL 15 cluster on 2 others, judged per route like the SQLite server, and two
instances on 2 cores each sharing a cluster on 4 cores, judged by how far the reads scale."""

from pathlib import Path

from recorder.figures import Section, number, significant
from recorder.machine import cpu_list
from recorder.runner import BenchFailed, free_port, read_results, run
from recorder.server_benchmarks import PLAYERS, judge_routes, judge_scaling, skip_routes, tabulate_medians

# Route, its name in the record, and its one-instance throughput target (requests/s).
ROUTES = [
    ("leaderboard", "leaderboard top 20", 10000),
    ("inventory", "inventory", 15000),
    ("currency_add", "currency add", 10000),
    ("login_new", "new-device login", 8000),
    ("login_existing", "existing login", 12000),
]
READS = ("leaderboard", "inventory")
P99_TARGET_MS = 15
SCALING_TARGET = 1.7
LOAD_CORES = 4  # cores for wrk, at most; it gets at least 2
INITDB = Path("/usr/lib/postgresql/15/bin/initdb")  # what bench/server_load_setup.sh runs

# (instances, server cores of each, PostgreSQL cores)
SETUPS = [(1, 2, 2), (2, 2, 4)]


def needed_cores(instances, server_cores, postgres_cores):
    return instances * server_cores + postgres_cores + 2


def plan(ctx, instances, server_cores, postgres_cores):
    """The environment of one setup's runs: which cores go to whom."""
    cores = ctx.cores
    servers = [cores[i * server_cores:(i + 1) * server_cores] for i in range(instances)]
    taken = instances * server_cores
    postgres = cores[taken:taken + postgres_cores]
    wrk = cores[taken + postgres_cores:taken + postgres_cores + LOAD_CORES]
    env = {"DB": "postgres", "SERVER_CPUS": cpu_list(servers[0]), "POSTGRES_CPUS": cpu_list(postgres),
           "WRK_CPUS": cpu_list(wrk)}
    if instances == 2:
        env.update({"INSTANCES": 2, "SECOND_SERVER_CPUS": cpu_list(servers[1])})
    return env


def describe(instances, env):
    servers = env["SERVER_CPUS"] + (f" and {env['SECOND_SERVER_CPUS']}" if instances == 2 else "")
    return (f"{instances} instance{'s' if instances == 2 else ''} on {servers}, PostgreSQL on {env['POSTGRES_CPUS']}, "
            f"wrk on {env['WRK_CPUS']}")


def postgres_load(ctx):
    runs = 1 if ctx.quick else 3
    duration = "3s" if ctx.quick else "10s"
    section = Section("postgres", "Server on PostgreSQL, one and two instances (bench/server_load.sh, DB=postgres)")
    setups, skipped = [], {}
    for instances, server_cores, postgres_cores in SETUPS:
        needed = needed_cores(instances, server_cores, postgres_cores)
        if not INITDB.exists():
            skipped[instances] = f"skipped: no {INITDB} (Debian package postgresql-15; scripts/setup installs it)"
        elif len(ctx.cores) < needed:
            skipped[instances] = f"skipped: needs {needed} cores (the record may use {len(ctx.cores)})"
        if instances in skipped:
            continue
        setups.append((instances, plan(ctx, instances, server_cores, postgres_cores)))
    if 1 in skipped:
        return skip_routes(section, ROUTES, "PostgreSQL", skipped[1])
    section.command = (f"DB=postgres [INSTANCES=2] SERVER_CPUS=… POSTGRES_CPUS=… WRK_CPUS=… DURATION={duration} "
                       f"bench/server_load.sh {ctx.relative_build()} (× {runs} per setup, alternating)")
    section.notes.append(
        f"A throwaway PostgreSQL 15 cluster per run (synchronous_commit and fsync on; the settings are in "
        f"bench/server_load_setup.sh), {PLAYERS:,} seeded players, wrk with 4 threads and 64 connections "
        f"(two wrk of 2 threads and 32 connections, one per instance, for two instances), {runs} × "
        f"{duration[:-1]} s per route; each route's median run by requests/s is shown. " +
        "; ".join(describe(n, env) for n, env in setups) + ".")
    for text in skipped.values():
        section.notes.append(f"Two instances: {text}.")

    results = {n: [] for n, _ in setups}
    for index in range(runs):
        for instances, env in setups:
            name = f"postgres_{instances}instances_run{index + 1}"
            ctx.progress(f"  server_load.sh on PostgreSQL run {index + 1}/{runs}: {describe(instances, env)}")
            file = ctx.logs / f"{name}.tsv"
            file.unlink(missing_ok=True)
            try:
                run(ctx, name, ["bench/server_load.sh", ctx.build],
                    env={**env, "DURATION": duration, "PORT": free_port(), "BENCH_RESULTS": file})
            except BenchFailed as failure:
                section.notes.append(f"run {index + 1} with {instances} instance(s) failed: {failure}")
                continue
            results[instances].append(read_results(file))
    tabulate(ctx, section, results, skipped)
    return section


def tabulate(ctx, section, results, skipped):
    medians = tabulate_medians(section, ROUTES, results, "instances", "CPU per request (servers)")
    quick = "quick record: 1 short run" if ctx.quick else ""
    judge_routes(section, ROUTES, lambda route: medians.get((route, 1)), "PostgreSQL", P99_TARGET_MS, quick)
    judge_scaling(section, [r for r in ROUTES if r[0] in READS], medians, 1, 2,
                  lambda name: f"{name}, PostgreSQL: two instances against one", SCALING_TARGET, skipped.get(2),
                  quick)
