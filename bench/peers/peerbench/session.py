"""One run: the Octave processes, a scratch folder, and the steps every workload goes through."""
import os
import shutil
import sys
import tempfile
import time

from . import limits
from .contenders import OURS, OctaveCall, PythonCall
from .measure import measure, verify
from .octave import Octave

START = time.perf_counter()


def log(message):
    print(f"[{time.perf_counter() - START:6.1f} s] {message}", file=sys.stderr, flush=True)


def arg(value):
    """A number or a vector as an argument of an Octave call (a comma list is a row vector)."""
    return ",".join(map(str, value)) if isinstance(value, (list, tuple)) else str(value)


def extents(value):
    return "x".join(map(str, value))


def octave_vector(value):
    return "[" + " ".join(map(str, value)) + "]"


class Session:
    def __init__(self, toolbox, quick=False, thp=False):
        self.toolbox = toolbox
        self.scratch = tempfile.mkdtemp(prefix="peerbench_")
        self.octaves = [Octave("Octave", toolbox, self.scratch)]
        if thp:
            # the same Octave with glibc's malloc asking for transparent huge pages
            env = dict(os.environ)
            env["GLIBC_TUNABLES"] = ":".join(filter(None, [env.get("GLIBC_TUNABLES"), "glibc.malloc.hugetlb=1"]))
            self.octaves.append(Octave("Octave THP", toolbox, self.scratch, env))
        self.floor_error = limits.build_mex_floor(self.scratch)
        if self.floor_error:
            log(self.floor_error)
        self.max_reps = 2 if quick else None
        self.groups = []

    def close(self):
        for octave in self.octaves:
            octave.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def load(self, name, array):
        """Give every Octave process the array as NAME (extents: the NumPy shape reversed)."""
        dims = list(reversed(array.shape)) if array.ndim > 1 else [array.size, 1]
        for octave in self.octaves:
            octave.load(name, array, dims)

    def ours(self, label, routine, nout, args, verify=None, **kw):
        """Our routine from the toolbox, once in every Octave process (checked in the first)."""
        path = os.path.realpath(self.octaves[0].which(routine) or os.sep)
        found = os.path.dirname(path) == os.path.realpath(self.toolbox)
        missing = "" if found else f"{routine} not found in {self.toolbox}"
        return [OctaveCall(label, octave, nout, routine, args, role=OURS, error=missing,
                           verify=verify if octave is self.octaves[0] else None, **kw)
                for octave in self.octaves]

    def octave_peer(self, label, function, args, nout=1, **kw):
        return OctaveCall(label, self.octaves[0], nout, function, args, **kw)

    @staticmethod
    def python_peer(label, function, **kw):
        return PythonCall(label, function, **kw)

    def run(self, title, contenders, copy_bytes, floor_bytes=None):
        """Time, check and record one workload; its data leaves the Octave processes afterwards."""
        log(title)
        try:
            contenders = contenders + limits.contenders(self, copy_bytes, floor_bytes or copy_bytes)
            measure(contenders, self.max_reps)
            verify(contenders)
        finally:
            for octave in self.octaves:
                octave.clear()
        self.groups.append((title, contenders))
