"""The machine a record runs on: its description for the record's header, its load, the cores
the record may pin to (one logical CPU per physical core first), and the check that the build
is an optimised one."""

import datetime
import os
import re
import subprocess
from pathlib import Path

OPTIMISED_BUILD_TYPES = ("Release", "RelWithDebInfo")


class RecordError(Exception):
    """A reason not to record at all, said to the user as is."""


def load_average():
    """The 1, 5 and 15 minute load averages as a string like "3.10 2.05 1.70"."""
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def cpu_times():
    """(busy, total, own) CPU time in clock ticks: busy and total of all CPUs together, from
    /proc/stat, and this record's own (itself and every benchmark process it has waited for)."""
    fields = [int(v) for v in Path("/proc/stat").read_text().splitlines()[0].split()[1:]]
    idle = fields[3] + (fields[4] if len(fields) > 4 else 0)  # idle + iowait
    total = sum(fields[:8])  # guest time is already counted in user time
    own = sum(os.times()[:4]) * os.sysconf("SC_CLK_TCK")
    return total - idle, total, own


def busy_shares(before, after):
    """The shares of all CPUs' time between two cpu_times() readings that were busy, and that
    this record's own processes used."""
    total = after[1] - before[1]
    if total <= 0:
        return 0.0, 0.0
    return (after[0] - before[0]) / total, min(1.0, (after[2] - before[2]) / total)


def usable_cores():
    """The CPUs this process may run on (so `taskset -c 4-11 bench/record` confines the record),
    ordered so that each physical core's first logical CPU comes before any second sibling: two
    pinned cores are then two real cores wherever the machine has them."""
    cpus = sorted(os.sched_getaffinity(0))
    seen = set()
    first, siblings = [], []
    for cpu in cpus:
        topology = Path(f"/sys/devices/system/cpu/cpu{cpu}/topology")
        try:
            key = ((topology / "physical_package_id").read_text().strip(), (topology / "core_id").read_text().strip())
        except OSError:
            key = ("cpu", str(cpu))
        (siblings if key in seen else first).append(cpu)
        seen.add(key)
    return first + siblings


def cpu_list(cores):
    """A taskset list ("0-3,6") of the given CPU numbers."""
    cores = sorted(cores)
    parts, start = [], None
    for i, cpu in enumerate(cores):
        if start is None:
            start = cpu
        if i + 1 == len(cores) or cores[i + 1] != cpu + 1:
            parts.append(str(start) if start == cpu else f"{start}-{cpu}")
            start = None
    return ",".join(parts)


def cmake_cache(build):
    """The build folder's CMakeCache.txt as a dict of name to value."""
    cache = Path(build) / "CMakeCache.txt"
    if not cache.is_file():
        raise RecordError(f"bench/record: no {cache}; configure a Release build first:\n"
                          f"  cmake -S . -B {build} -DCMAKE_BUILD_TYPE=Release && cmake --build {build} -j 6")
    values = {}
    for line in cache.read_text(errors="replace").splitlines():
        match = re.match(r"^([A-Za-z_][A-Za-z0-9_]*):[A-Z]+=(.*)$", line)
        if match:
            values[match.group(1)] = match.group(2)
    return values


def check_optimised_build(build):
    """The build's CMAKE_BUILD_TYPE; refuses a debug, unoptimised or instrumented build, whose
    figures would say nothing about the game."""
    values = cmake_cache(build)
    build_type = values.get("CMAKE_BUILD_TYPE", "")
    configure = (f"  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release && cmake --build build-release -j 6\n"
                 f"  bench/record --build build-release")
    if build_type not in OPTIMISED_BUILD_TYPES:
        raise RecordError(
            f"bench/record: refusing to record from {build}: it is a "
            f"{build_type or 'default (unoptimised)'} build (CMAKE_BUILD_TYPE={build_type!r} in "
            f"{build}/CMakeCache.txt). Only Release or RelWithDebInfo builds measure the real program:\n{configure}")
    sanitize = values.get("DUCKTRAIL_SANITIZE", "OFF")
    if sanitize.upper() not in ("OFF", "", "FALSE", "0", "NO"):
        raise RecordError(f"bench/record: refusing to record from {build}: it is built with sanitizers "
                          f"(DUCKTRAIL_SANITIZE={sanitize}), which slow every figure down:\n{configure}")
    if values.get("DUCKTRAIL_FUZZ", "OFF").upper() in ("ON", "TRUE", "1", "YES"):
        raise RecordError(f"bench/record: refusing to record from {build}: it is a fuzzing build:\n{configure}")
    if values.get("DUCKTRAIL_BUILD_BENCH", "ON").upper() in ("OFF", "FALSE", "0", "NO"):
        raise RecordError(f"bench/record: {build} is configured without benchmarks (DUCKTRAIL_BUILD_BENCH=OFF)")
    return build_type, values


def _first_match(path, pattern):
    try:
        for line in Path(path).read_text().splitlines():
            match = re.match(pattern, line)
            if match:
                return match.group(1).strip()
    except OSError:
        pass
    return ""


def _output(argv, cwd=None):
    try:
        return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def describe(root, cache):
    """The header facts: CPU model, cores, memory, kernel, compiler, commit, date."""
    mem_kib = int(_first_match("/proc/meminfo", r"^MemTotal:\s+(\d+)") or 0)
    commit = _output(["git", "rev-parse", "--short=12", "HEAD"], cwd=root)
    subject = _output(["git", "log", "-1", "--format=%s"], cwd=root)
    dirty = bool(_output(["git", "status", "--porcelain", "--untracked-files=no"], cwd=root))
    compiler = cache.get("CMAKE_CXX_COMPILER", "")
    version = _output([compiler, "--version"]).splitlines()[0] if compiler else ""
    return {
        "cpu": _first_match("/proc/cpuinfo", r"^model name\s*:\s*(.*)$") or os.uname().machine,
        "logical_cpus": os.cpu_count(),
        "memory": f"{mem_kib / 1024 / 1024:.1f} GiB",
        "kernel": f"{os.uname().sysname} {os.uname().release}",
        "compiler": version,
        "commit": commit,
        "dirty": dirty,
        "commit_subject": subject,
        "date": datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"),
    }
