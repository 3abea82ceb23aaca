"""Progress of an in-memory run on stderr, for calls that report their share done.

On a terminal, a bar with the time elapsed and left (tqdm); elsewhere (a log
file, a pipe), a plain line at each tenth done, so that a log holds at most
ten lines and no carriage returns. Nothing is shown for a call shorter than
`after` seconds, nor with --quiet.
"""

from __future__ import annotations

import contextlib
import sys
import time


class LineProgress:
    """A line at each tenth of the work done, once the call has run for `after` seconds."""

    def __init__(self, label: str, after: float = 1.0, out=None) -> None:
        self.label, self.after, self.out = label, after, out or sys.stderr
        self.start = time.perf_counter()
        self.tenths = 0

    def __call__(self, share: float) -> None:
        seconds = time.perf_counter() - self.start
        tenths = int(share * 10 + 1e-9)
        if seconds < self.after or tenths <= self.tenths:
            return
        self.tenths = tenths
        self.out.write(f"voxbox: {self.label} {10 * tenths}% done, {seconds:.1f} s\n")
        self.out.flush()


class TerminalBar:
    """tqdm's bar, with the time left, once the call has run for `after` seconds."""

    STEPS = 1000

    def __init__(self, label: str, after: float = 1.0, out=None) -> None:
        from tqdm import tqdm

        self.bar = tqdm(total=self.STEPS, desc=label, delay=after, file=out or sys.stderr,
                        bar_format="{desc} {percentage:3.0f}%|{bar}| {elapsed}<{remaining}",
                        leave=True, dynamic_ncols=True)

    def __call__(self, share: float) -> None:
        done = min(self.STEPS, int(share * self.STEPS))
        if done > self.bar.n:
            self.bar.update(done - self.bar.n)


@contextlib.contextmanager
def progress(label: str, quiet: bool, out=None):
    """The progress callable fit for stderr (or out), None when quiet: tqdm's bar on a terminal,
    lines elsewhere (also when tqdm is not installed). A bar is closed however the run ends."""
    out = out or sys.stderr
    if quiet:
        yield None
        return
    try:
        bar = TerminalBar(label, out=out) if out.isatty() else None
    except ImportError:
        bar = None
    if bar is None:
        yield LineProgress(label, out=out)
        return
    try:
        yield bar
    finally:
        bar.bar.close()
