"""The denoisers within a mask: only the mask's bounding box and its halo are read and computed.

The box around the mask's nonzero voxels is served by one region call of the library, which
gives every voxel of a box the whole call's bits from the box and a halo around it; voxels
outside the mask keep the input's values.
"""

from __future__ import annotations

from typing import Callable, Optional, Sequence

import numpy as np

from .. import _core
from .._arguments import describe, given, octave_extents
from .._errors import memory_refused, table_error
from .regions import (bounding_box, check_mask, keep_inside, largest_value, occupied, region_of,
                      region_parameters)


def denoise_masked(routine: str, values: Sequence, mask,
                   progress: Optional[Callable[[float], None]], threads: int, noise_map: bool = False):
    """`routine` (voldenoise or voldenoise_local) on values = [volume, v, f, (sigma,) rician],
    computed only where it reaches the mask, on up to `threads` threads (0: the library's
    default); with noise_map (voldenoise_local), the tuple of that and the noise map, 0 outside
    the mask."""
    with memory_refused(routine):  # NumPy's MemoryError in the work arrays
        described = [describe(v) for v in given(values)]
        p = _core.check_call(routine, described, noise_map)
        volume, x = np.asarray(values[0]), described[0][4]  # the volume's float64 form, as checked
        if x.size >= 2 ** 31:  # the in-memory call's own bound
            raise table_error(routine, "volumeTooLarge")
        inside = np.asarray(mask)
        check_mask(routine, inside.shape, volume.shape)
        extents = (tuple(octave_extents(x.shape)) + (1,))[:3]
        x = x.reshape(extents, order="F")
        inside = (inside != 0).reshape(extents, order="F")
        out = x.copy(order="F")
        noise = np.zeros(extents, order="F") if noise_map else None
        box = bounding_box(occupied(inside))
        if box is None:
            if progress is not None:
                progress(1.0)
        else:
            _fill(routine, p, x, inside, out, noise, box, progress, threads)
        if noise is None:
            return out.reshape(volume.shape, order="F")
        return out.reshape(volume.shape, order="F"), noise.reshape(volume.shape, order="F")


def _fill(routine, p, x, inside, out, noise, box, progress, threads) -> None:
    """out (and noise, unless None) get the routine's results on the mask's voxels."""
    halo = _core.denoise_halo(routine, p["search_radius"], p["block_radius"], p["rician"])
    bounds = region_of(box, x.shape, halo)
    maximum = largest_value(x) if routine == "voldenoise_local" else None  # of the whole volume
    region = np.asfortranarray(x[tuple(slice(lo, hi) for lo, hi in bounds)])
    result = getattr(_core, routine + "_region")(
        region, tuple(lo for lo, _ in bounds), x.shape,
        tuple(lo for lo, _ in box) + tuple(hi - lo for lo, hi in box),
        *region_parameters(routine, p, maximum), progress, threads=threads,
        **({} if noise is None else {"noise_map": True}))
    keep_inside(result, out, noise, tuple(slice(lo, hi) for lo, hi in box), inside)
