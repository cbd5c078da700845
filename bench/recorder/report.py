"""docs/performance.md: the machine and its load, the figures that have targets with their
verdicts, the plots, and one section per benchmark with its command and full table."""

from recorder.figures import duration


def cell(text):
    return str(text).replace("|", "\\|").replace("\n", " ")


def other_share(busy, own):
    return max(0.0, busy - own)


def table(headers, rows):
    lines = ["| " + " | ".join(cell(h) for h in headers) + " |", "|" + " --- |" * len(headers)]
    lines += ["| " + " | ".join(cell(c) for c in row) + " |" for row in rows]
    return lines


def write(path, machine, sections, plots, record):
    """Writes the record; `record` holds the run's own facts (quick, build, cores, loads, time)."""
    out = ["# Performance record", ""]
    out.append(f"Written by `bench/record{' --quick' if record['quick'] else ''}` on the machine and commit below; "
               "every figure is from that one run. Run it again to refresh this page (`bench/record --help`). "
               "The crash cycles (`bench/kill_cycles.sh`) and the memory soak (`bench/soak.sh`) are checks, "
               "not speed figures, and are not part of it.")
    if record["quick"]:
        out.append("")
        out.append("**This is a quick record** (short durations, one run per figure): it shows the harness works, "
                   "not what the program can do; a full `bench/record` replaces it.")
    if record["only"]:
        out.append("")
        out.append(f"**Partial record:** only {', '.join(record['only'])}.")
    out += ["", "## Machine", ""]
    out += table(["", ""], [
        ["CPU", f"{machine['cpu']}, {machine['logical_cpus']} logical CPUs; the record ran on CPUs "
                f"{record['cores_text']} and pinned the server and wrk to separate ones among them"],
        ["Memory", machine["memory"]],
        ["Kernel", machine["kernel"]],
        ["Build", f"`{record['build']}`, {record['build_type']}, {machine['compiler']}"],
        ["Commit", f"`{machine['commit']}`{' with uncommitted changes' if machine['dirty'] else ''}: "
                   f"{machine['commit_subject']}"],
        ["Date", f"{machine['date']}, {duration(record['seconds'])} in all"],
        ["Load average (1, 5, 15 min) before", record["load_before"]],
        ["Load average after", record["load_after"]],
        ["All CPUs busy during the record", f"{record['busy'][0] * 100:.0f} % ({other_share(*record['busy']) * 100:.0f} % "
                                            "by other work than the record)"],
    ])
    out += ["", "Other work on the machine shares its cores, even those the record pins to, and disturbs "
            "throughput and latency most; each section below gives the load when it started and the share of "
            "all CPUs that other work kept busy while it ran.", ""]

    out += ["## Figures with targets", ""]
    rows = [[t.figure, t.measured, t.target, t.verdict] for s in sections for t in s.targets]
    out += table(["figure", "measured", "target", "verdict"], rows) if rows else ["(none measured)"]
    out.append("")
    for title, name in plots:
        out += [f"![{title}]({name})", ""]

    out += ["## Every benchmark", ""]
    for s in sections:
        out += [f"### {s.title}", ""]
        if s.skipped:
            out += [f"{s.skipped[0].upper()}{s.skipped[1:]}.", ""]
            continue
        if s.command:
            out += [f"`{s.command}`", ""]
        context = (f"1-minute load {s.load_before} at the start; during its {duration(s.seconds)} all CPUs were "
                   f"{s.busy_share * 100:.0f} % busy ({other_share(s.busy_share, s.own_share) * 100:.0f} % by "
                   "other work than this benchmark).")
        out += [context, ""]
        if s.failed:
            out += ["**Failed:** " + s.failed.splitlines()[0], "", "```", *s.failed.splitlines()[1:], "```", ""]
        for note in s.notes:
            out += [note, ""]
        if s.rows:
            out += table(s.headers, s.rows)
            out.append("")
    path.write_text("\n".join(out).rstrip() + "\n")
