"""The denoisers within a mask: only the mask's bounding box and its halo are read and computed.

The box around the mask's nonzero voxels is served in slabs along axis 2 by the library's
region calls, which give every voxel of a box the whole call's bits from the box and a halo
around it; voxels outside the mask keep the input's values.
"""

from __future__ import annotations

import math
from typing import Callable, Optional, Sequence, Tuple

import numpy as np

from . import _core
from ._arguments import describe, given, octave_extents
from ._errors import table_error

SLABS = 8  # slabs of the mask's box, each one region call; progress and Ctrl-C act between them


def region_bounds(start: int, stop: int, extent: int, halo: int, even: bool) -> Tuple[int, int]:
    """The region's first and one-past-last voxel along an axis for the box start .. stop - 1
    (the x and y origin moved down to even, where the block centres lie)."""
    lo = max(0, start - halo)
    if even:
        lo -= lo & 1
    return lo, min(extent, stop + halo)


def _box(inside: np.ndarray) -> Optional[Tuple[Tuple[int, int], ...]]:
    """The first and one-past-last index of the nonzero voxels along each axis; None if none."""
    bounds = []
    for axis in range(inside.ndim):
        along = np.flatnonzero(inside.any(axis=tuple(a for a in range(inside.ndim) if a != axis)))
        if along.size == 0:
            return None
        bounds.append((int(along[0]), int(along[-1]) + 1))
    return tuple(bounds)


def denoise_masked(routine: str, values: Sequence, mask,
                   progress: Optional[Callable[[float], None]]) -> np.ndarray:
    """`routine` (voldenoise or voldenoise_local) on values = [volume, v, f, (sigma,) rician],
    computed only where it reaches the mask."""
    described = [describe(v) for v in given(values)]
    p = _core.check_call(routine, described)
    volume, x = np.asarray(values[0]), described[0][4]  # the volume's float64 form, as checked
    if x.size >= 2 ** 31:  # the in-memory call's own bound
        raise table_error(routine, "volumeTooLarge")
    inside = np.asarray(mask)
    if inside.shape != volume.shape:
        raise table_error(routine, "maskMismatch")
    extents = (tuple(octave_extents(x.shape)) + (1,))[:3]
    x = x.reshape(extents, order="F")
    inside = (inside != 0).reshape(extents, order="F")
    out = x.copy(order="F")
    box = _box(inside)
    if box is not None:
        _fill(routine, p, x, inside, out, box, progress)
    if progress is not None:
        progress(1.0)
    return out.reshape(volume.shape, order="F")


def _fill(routine, p, x, inside, out, box, progress) -> None:
    """out gets the routine's result on the mask's voxels, slab by slab of the box."""
    halo = _core.denoise_halo(routine, p["search_radius"], p["block_radius"], p["rician"])
    if routine == "voldenoise":
        extra = (p["search_radius"], p["block_radius"], p["sigma"], p["rician"])
    else:  # the whole volume's largest value, NaN skipped, 0 when none is above 0
        extra = (p["search_radius"], p["block_radius"], p["rician"],
                 float(np.fmax.reduce(x, axis=None, initial=0.0)))
    call = getattr(_core, routine + "_region")
    (x0, x1), (y0, y1), (z0, z1) = box
    step = max(1, math.ceil((z1 - z0) / SLABS))
    for done, s0 in enumerate(range(z0, z1, step)):
        s1 = min(z1, s0 + step)
        bounds = [region_bounds(x0, x1, x.shape[0], halo, True),
                  region_bounds(y0, y1, x.shape[1], halo, True),
                  region_bounds(s0, s1, x.shape[2], halo, False)]
        region = np.asfortranarray(x[tuple(slice(lo, hi) for lo, hi in bounds)])
        result = call(region, tuple(lo for lo, _ in bounds), x.shape,
                      (x0, y0, s0, x1 - x0, y1 - y0, s1 - s0), *extra)
        where = (slice(x0, x1), slice(y0, y1), slice(s0, s1))
        np.copyto(out[where], result, where=inside[where])
        if progress is not None and s1 < z1:
            progress((done + 1) * step / (z1 - z0))
