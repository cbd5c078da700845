"""What a record holds: one Section per benchmark (its command, table and notes), the figures
that have a target with their verdict, and the number formats the record prints them in."""

from dataclasses import dataclass, field


@dataclass
class Target:
    """A bound on a figure: at least (">=") or at most ("<=") a value, shown as text."""
    direction: str
    value: float
    text: str

    def met(self, measured):
        if measured is None:
            return None
        return measured >= self.value if self.direction == ">=" else measured <= self.value


def at_least(value, text):
    return Target(">=", value, text)


def at_most(value, text):
    return Target("<=", value, text)


@dataclass
class TargetRow:
    """A figure the project has a target for, as it appears in the record's first table."""
    figure: str
    measured: str
    target: str
    verdict: str  # "met", "not met", or why there is no figure


@dataclass
class Section:
    """One benchmark's part of the record."""
    key: str
    title: str
    command: str = ""
    notes: list = field(default_factory=list)
    headers: list = field(default_factory=list)
    rows: list = field(default_factory=list)
    targets: list = field(default_factory=list)
    skipped: str = ""
    failed: str = ""
    load_before: str = ""
    busy_share: float = 0.0  # of all CPUs' time while it ran
    own_share: float = 0.0  # the part of it the benchmark's own processes used
    seconds: float = 0.0

    def judge(self, figure, measured, target, shown=None, note=""):
        """Adds a TargetRow for a measured value (None when it was not measured)."""
        met = target.met(measured)
        verdict = "not measured" if met is None else ("met" if met else "**not met**")
        if note:
            verdict += f" ({note})"
        self.targets.append(TargetRow(figure, shown if shown is not None else "—", target.text, verdict))

    def judge_missing(self, figure, target, reason):
        self.targets.append(TargetRow(figure, "—", target.text, reason))


def number(value, digits=0):
    """A value with thousands separators: 41234.5 -> "41,235"; None -> "—"."""
    if value is None:
        return "—"
    return f"{value:,.{digits}f}"


def significant(value):
    """A value with about three significant digits, for figures of any size."""
    if value is None:
        return "—"
    size = abs(value)
    if size >= 1000 or float(value).is_integer():
        return number(value)
    if size >= 100:
        return f"{value:.0f}"
    if size >= 10:
        return f"{value:.1f}"
    if size >= 1:
        return f"{value:.2f}"
    return f"{value:.3g}"


def compact(value):
    """A counter of any size in a few characters: 15737357 -> "15.7 M", 17.52 -> "17.5"."""
    for scale, suffix in ((1e9, " G"), (1e6, " M")):
        if abs(value) >= scale:
            return f"{significant(value / scale)}{suffix}"
    return significant(value)


def duration(seconds):
    """A run time for progress lines: "42 s", "3 min 10 s"."""
    seconds = int(round(seconds))
    return f"{seconds} s" if seconds < 60 else f"{seconds // 60} min {seconds % 60} s"
