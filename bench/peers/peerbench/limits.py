"""The limits of a workload, timed in the same run: a copy of the same bytes, and the
MEX floor (creating and filling an output of that size through Octave's MEX interface)."""
import os
import subprocess

import numpy as np

from .contenders import COPY, FLOOR, LIMIT, OctaveCall, PythonCall

MEX_FLOOR_SOURCE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "mex_floor.c")


def build_mex_floor(folder):
    """Compile mex_floor.c into folder (the Octave processes' working folder); '' or why it failed."""
    try:
        done = subprocess.run(["mkoctfile", "--mex", "-o", os.path.join(folder, "mex_floor.mex"),
                               MEX_FLOOR_SOURCE], cwd=folder, capture_output=True, text=True, timeout=300)
    except (OSError, subprocess.TimeoutExpired) as err:
        return f"mkoctfile failed: {err}"
    return "" if done.returncode == 0 else "mkoctfile failed: " + done.stderr.strip()[:120]


def mib(nbytes):
    return f"{nbytes / 2**20:.1f} MiB"


def contenders(session, copy_bytes, floor_bytes):
    x = np.random.default_rng(1).random(copy_bytes // 8)
    session.load("copy_input", x)
    rows = [PythonCall(f"NumPy copy of {mib(copy_bytes)}: x.copy()", x.copy, role=COPY, reps=7)]
    for octave in session.octaves:
        rows.append(OctaveCall(f"Octave copy of {mib(copy_bytes)}: y = x; y(1) = 0", octave, 1, "limit_copy",
                               ["$copy_input"], role=LIMIT, reps=7))
        rows.append(OctaveCall(f"MEX floor: create and fill {mib(floor_bytes)}", octave, 1, "mex_floor",
                               [str(floor_bytes // 8)], role=FLOOR, reps=7, error=session.floor_error))
    return rows
