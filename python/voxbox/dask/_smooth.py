"""windowsum on dask arrays: two passes, each on chunks that hold whole lines."""

from __future__ import annotations

import dask.array as da
import numpy as np

from .. import _core
from .._arguments import octave_extents
from ._lazy import as_float64, check


def _line_chunks(length: int, other: int, target: int) -> tuple:
    """Chunks along an axis of `length` lines of `other` elements, each near `target` elements."""
    lines = max(1, target // max(other, 1))
    full, rest = divmod(length, lines)
    return (lines,) * full + ((rest,) if rest else ())


def _pass(chunk: np.ndarray, radius: int, axis: int) -> np.ndarray:
    return _core.windowsum_pass(np.asfortranarray(chunk), radius, axis)


def windowsum(image: da.Array, vertical_radius, horizontal_radius) -> da.Array:
    """:func:`voxbox.windowsum` on a dask array: the same arguments, checks and bits.

    The running sums carry their rounding along whole columns and then whole
    rows, so the image is not cut with a halo: the vertical pass runs on
    chunks of whole columns, the image is rechunked, and the horizontal pass
    runs on chunks of whole rows. Any chunking of the input gives the bits of
    the in-memory call.

    Returns a lazy float64 array of the image's shape, in chunks of whole rows
    (each about as large as the input's largest chunk).

    Memory per task: about three chunks of m x c (vertical pass: chunk, work
    and result) or r x n elements (horizontal pass), 8 bytes each, where c
    and r are chosen so that the chunks hold about as many elements as the
    input's largest chunk (at least one whole column or row). The rechunks
    move the whole image twice between workers.

    Raises :class:`voxbox.VoxboxError` with the in-memory call's identifiers
    before any chunk is computed.
    """
    p = check("windowsum", [image, vertical_radius, horizontal_radius])
    image = da.asarray(image)
    shape = image.shape
    m, n = octave_extents(shape)
    if m == 0 or n == 0:
        return da.zeros(shape, dtype=np.float64)
    x = as_float64(image).reshape((m, n))
    target = max(max(x.chunks[0]) * max(x.chunks[1]), 1)
    columns = x.rechunk({0: m, 1: _line_chunks(n, m, target)})
    vertical = columns.map_blocks(_pass, p["rv"], 0, dtype=np.float64)
    rows = vertical.rechunk({0: _line_chunks(m, n, target), 1: n})
    out = rows.map_blocks(_pass, p["rh"], 1, dtype=np.float64)
    return out.reshape(shape) if out.shape != shape else out
