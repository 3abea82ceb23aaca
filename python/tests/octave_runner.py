"""Runs calls in GNU Octave against the built modules, exchanging raw little-endian doubles."""

from __future__ import annotations

import pathlib
import subprocess
import tempfile
from typing import List, Sequence

import numpy as np

from voxbox._arguments import octave_extents

# Helpers first: a script file that starts with a statement may define functions.
_PRELUDE = """1;
function x = read_arg (file, extents)
  f = fopen (file, 'r'); x = fread (f, Inf, 'double', 0, 'ieee-le'); fclose (f);
  x = reshape (x, extents);
end
function write_out (file, x)
  f = fopen (file, 'w'); fwrite (f, size (x), 'double', 0, 'ieee-le'); fclose (f);
  f = fopen ([file '.data'], 'w'); fwrite (f, x, 'double', 0, 'ieee-le'); fclose (f);
end
"""


def _write(path: pathlib.Path, value) -> str:
    array = np.asarray(value, dtype=np.float64)
    array.ravel(order="F").astype("<f8").tofile(path)
    return f"read_arg ('{path}', [{' '.join(map(str, octave_extents(array.shape)))}])"


def _read(path: pathlib.Path) -> np.ndarray:
    extents = tuple(int(e) for e in np.fromfile(path, dtype="<f8"))
    data = np.fromfile(str(path) + ".data", dtype="<f8")
    return data.reshape(extents, order="F")


def run_in_octave(toolbox: str, calls: Sequence[tuple]) -> List[List[np.ndarray]]:
    """Every (routine, args, output count) call's outputs as Octave computes them."""
    with tempfile.TemporaryDirectory(prefix="voxbox-octave-") as tmp:
        folder = pathlib.Path(tmp)
        lines = [_PRELUDE, f"addpath ('{toolbox}');"]
        for k, (routine, args, outputs) in enumerate(calls):
            reads = ", ".join(_write(folder / f"c{k}_in{j}", a) for j, a in enumerate(args))
            names = ", ".join(f"o{j}" for j in range(outputs))
            lines.append(f"[{names}] = {routine} ({reads});")
            lines += [f"write_out ('{folder / f'c{k}_out{j}'}', o{j});" for j in range(outputs)]
        script = folder / "calls.m"
        script.write_text("\n".join(lines) + "\n")
        subprocess.run(["octave-cli", "--norc", "--quiet", "--no-window-system", str(script)],
                       check=True, timeout=600)
        return [[_read(folder / f"c{k}_out{j}") for j in range(outputs)]
                for k, (_, _, outputs) in enumerate(calls)]
