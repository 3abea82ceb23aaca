"""Dask arrays as the argument checks see them, without computing them.

A dask array is described by its element class and extents only (data None),
so the routine's own checks in the library judge a whole volume before any
chunk is read; every other argument is taken and described as the in-memory
call takes and describes it (a bool is no number, a number no switch).
"""

from __future__ import annotations

import math
from typing import Any, Sequence

import dask.array as da
import numpy as np

from .. import _core
from .._errors import table_error
from .._arguments import describe, given, octave_extents, python_values, thread_count


def describe_lazy(value: Any):
    if isinstance(value, da.Array):
        kind = np.dtype(value.dtype).kind
        cls = "double" if kind in "biufc" else "other"
        return (cls, kind == "c", False, octave_extents(value.shape), None)
    return describe(value)


def check(routine: str, values: Sequence[Any], noise_map: bool = False, threads: Any = None) -> dict:
    """The routine's checks on the arguments (noise_map: the call is to give its noise map
    too; threads: the threads= keyword, checked as the in-memory call checks it); returns the
    parameters as they read them, and "threads", the thread count for each chunk's call.

    Chunks of unknown size (NaN, e.g. after boolean indexing) cannot be planned, nor
    described: refused first. A required argument given as None is a TypeError naming it.
    """
    values = given(python_values(routine, values))
    count = thread_count(routine, threads)
    for v in values:
        if isinstance(v, da.Array) and any(math.isnan(c) for axis in v.chunks for c in axis):
            raise table_error(routine, "unknownChunkSizes")
    described = [describe_lazy(v) for v in values]
    p = _core.check_call(routine, described, **({"noise_map": True} if noise_map else {}))
    p["threads"] = count
    return p


def as_float64(x: da.Array) -> da.Array:
    """The real part as float64, as the in-memory call converts it."""
    if np.dtype(x.dtype).kind == "c":
        x = x.real
    return x if x.dtype == np.float64 else x.astype(np.float64)
