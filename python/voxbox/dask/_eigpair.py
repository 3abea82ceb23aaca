"""eigpairfield on dask arrays: element by element, or whole columns for the warm start."""

from __future__ import annotations

from typing import Optional, Tuple

import dask.array as da
import numpy as np

from .. import eigpairfield as _eigpairfield
from ._lazy import as_float64, check


def _first_page(x, rows: int, cols: int) -> da.Array:
    """The first rows x cols elements of x in Fortran order, as the in-memory call reads them."""
    x = as_float64(da.asarray(x))
    if x.shape[:2] == (rows, cols):
        return x[(slice(None), slice(None)) + (0,) * (x.ndim - 2)]
    flat = x.transpose().reshape(-1)[: rows * cols]
    return flat.reshape((cols, rows)).transpose()


def _field_chunk(*blocks, cap, tolerance, warm, threads):
    a = blocks[:9]
    starts = (None, None, None) if warm else blocks[9:]
    return np.stack(_eigpairfield(*a, *starts, cap=cap, tolerance=tolerance, threads=threads))


def eigpairfield(a11, a12, a13, a21, a22, a23, a31, a32, a33,
                 sx=None, sy=None, sz=None, cap=None, tolerance=None, *,
                 threads: Optional[int] = None) -> Tuple[da.Array, da.Array, da.Array, da.Array]:
    """:func:`voxbox.eigpairfield` on dask arrays: the same arguments, checks and bits.

    Every input may be a dask or a NumPy array. With explicit start vectors
    every element is independent and the field keeps a11's chunks (the other
    inputs are rechunked to match). The warm start carries each element's
    eigenvector to the next one down its column (axis 0), so the field is
    first rechunked to chunks of whole columns; axis 1 keeps a11's chunks.

    Returns four lazy float64 arrays (vx, vy, vz, value) of the shape of
    a11's first page.

    ``threads`` is the most threads each chunk's call uses, as for the
    in-memory call (None, the default: the CPUs of the process that runs
    the task).

    Memory per task: 16 chunks of elements (nine matrix entries, three start
    vectors, four results), 8 bytes each; with the warm start a chunk spans
    whole columns.

    Raises :class:`voxbox.VoxboxError` with the in-memory call's identifiers
    (``eigpairfield:invalidThreads`` among them) before any chunk is
    computed.
    """
    starts = [np.empty((0, 0)) if s is None else s for s in (sx, sy, sz)]
    a = [a11, a12, a13, a21, a22, a23, a31, a32, a33]
    p = check("eigpairfield", [*a, *starts, cap, tolerance], threads=threads)
    rows, cols = p["rows"], p["cols"]
    shape = np.shape(a11)
    page = shape[:2] if len(shape) >= 2 else shape
    warm = any(int(np.prod(np.shape(s))) == 0 for s in starts)
    inputs = [_first_page(x, rows, cols) for x in (a if warm else a + starts)]
    first = da.asarray(a11)
    chunks = first.chunks[:2] if first.ndim >= 2 and first.shape[:2] == (rows, cols) else "auto"
    inputs = [x.rechunk(chunks) for x in inputs]
    if warm:
        inputs = [x.rechunk({0: rows}) for x in inputs]
    # Each chunk is the in-memory call, given the count as the caller gave it.
    field = da.map_blocks(_field_chunk, *inputs, cap=cap, tolerance=tolerance, warm=warm, threads=threads,
                          new_axis=0, chunks=((4,),) + inputs[0].chunks, dtype=np.float64)
    return tuple(field[k].reshape(page) if page != (rows, cols) else field[k] for k in range(4))
