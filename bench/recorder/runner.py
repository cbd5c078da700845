"""Running one benchmark command for the record: its output goes to a log file of its own, it
runs in a process group of its own so that a timeout or Ctrl-C stops the servers and Xvfb it
started too, and a failure comes back as BenchFailed with the end of its log."""

import os
import shlex
import signal
import socket
import subprocess
from dataclasses import dataclass, field
from pathlib import Path


class BenchFailed(Exception):
    pass


@dataclass
class Context:
    root: Path  # the repository
    build: Path  # absolute build folder
    quick: bool
    logs: Path  # raw outputs and plot data of this record
    cores: list  # CPUs the record may pin to, real cores first
    progress: object  # progress(text): prints a line with the time and the load
    plots: dict = field(default_factory=dict)  # data the plots are drawn from, by plot

    def relative_build(self):
        try:
            return str(self.build.relative_to(self.root))
        except ValueError:
            return str(self.build)


def free_port():
    """A TCP port nothing listens on now, so that the record's server never meets another's."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def shown_command(argv, env):
    """The command as a shell line, with the environment settings it was given."""
    settings = [f"{name}={shlex.quote(value)}" for name, value in env.items()]
    return " ".join(settings + [shlex.quote(str(arg)) for arg in argv])


def run(ctx, name, argv, env=None, timeout=3600):
    """Runs argv in the repository; returns its output (stdout and stderr together)."""
    env = {k: str(v) for k, v in (env or {}).items()}
    log = ctx.logs / f"{name}.log"
    with open(log, "w") as out:
        out.write(f"$ {shown_command(argv, env)}\n")
        out.flush()
        process = subprocess.Popen([str(a) for a in argv], cwd=ctx.root, env={**os.environ, **env}, stdout=out,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            status = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            _stop(process)
            raise BenchFailed(f"stopped after {timeout} s without finishing; log {log}")
        except KeyboardInterrupt:
            _stop(process)
            raise
    text = log.read_text(errors="replace")
    if status != 0:
        tail = "\n".join(text.rstrip().splitlines()[-8:])
        raise BenchFailed(f"exit status {status}; log {log} ends:\n{tail}")
    return text


def _stop(process):
    """Ends the command's whole process group: its servers, wrk, Xvfb."""
    for sig, wait in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=wait)
            return
        except subprocess.TimeoutExpired:
            continue


def read_results(path):
    """The "name<TAB>value" lines a bench script appended with BENCH_RESULTS, as floats."""
    values = {}
    if not Path(path).exists():
        return values
    for line in Path(path).read_text().splitlines():
        name, _, value = line.partition("\t")
        try:
            values[name] = float(value)
        except ValueError:
            pass
    return values
