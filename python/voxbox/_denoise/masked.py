"""The denoisers within a mask: only the mask's bounding box and its halo are read and computed.

The box around the mask's nonzero voxels is served by one region call of the library, which
gives every voxel of a box the whole call's bits from the box and a halo around it; voxels
outside the mask keep the input's values. voldenoise_grouped's default pilot is computed the
same way, by voldenoise's region call on the box and margin that the grouped call reads.
"""

from __future__ import annotations

from typing import Callable, Optional, Sequence

import numpy as np

from .. import _core
from .._arguments import describe, given, octave_extents
from .._errors import memory_refused, table_error
from .regions import (bounding_box, check_mask, first_pass_halo, first_pass_parameters, halo_of, keep_inside,
                      largest_value, occupied, pilot_pass, region_of, region_parameters)

# Where the default pilot's two passes end in a voldenoise_grouped call's progress, as in the
# in-memory call.
_FIRST_PASS_END, _PILOT_PASS_END = 0.1, 0.35


def denoise_masked(routine: str, values: Sequence, mask,
                   progress: Optional[Callable[[float], None]], threads: int, noise_map: bool = False):
    """`routine` on its values (voldenoise and voldenoise_local: [volume, v, f, (sigma,) rician];
    voldenoise_grouped: [volume, sigma, rician, pilot, ...]), computed only where it reaches the
    mask, on up to `threads` threads (0: the library's default); with noise_map
    (voldenoise_local), the tuple of that and the noise map, 0 outside the mask."""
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
        elif routine == "voldenoise_grouped":
            _fill_grouped(p, x, _pilot(described, extents), inside, out, box, progress, threads)
        else:
            _fill(routine, p, x, inside, out, noise, box, progress, threads)
        if noise is None:
            return out.reshape(volume.shape, order="F")
        return out.reshape(volume.shape, order="F"), noise.reshape(volume.shape, order="F")


def _fill(routine, p, x, inside, out, noise, box, progress, threads) -> None:
    """out (and noise, unless None) get the routine's results on the mask's voxels."""
    bounds = region_of(box, x.shape, halo_of(routine, p))
    maximum = largest_value(x) if routine == "voldenoise_local" else None  # of the whole volume
    result = getattr(_core, routine + "_region")(
        _part(x, bounds), *_placing(bounds, x.shape, box), *region_parameters(routine, p, maximum),
        progress, threads=threads, **({} if noise is None else {"noise_map": True}))
    keep_inside(result, out, noise, _cut(box), inside)


def _fill_grouped(p, x, pilot, inside, out, box, progress, threads) -> None:
    """out gets voldenoise_grouped's results on the mask's voxels; pilot None: the default,
    voldenoise's refined by the pilot pass, each computed on the region the next one reads."""
    margin = halo_of("voldenoise_grouped", p)  # the pilot pass's too: the same block and radius
    bounds = region_of(box, x.shape, margin)
    if pilot is None:
        refined = region_of(bounds, x.shape, margin)
        first = region_of(refined, x.shape, first_pass_halo(p))
        pilot = _core.voldenoise_region(
            _part(x, first), *_placing(first, x.shape, refined), *first_pass_parameters(p),
            _phase(progress, 0.0, _FIRST_PASS_END), threads=threads)
        pilot = _core.voldenoise_grouped_region(
            _part(x, refined), pilot, *_placing(refined, x.shape, bounds),
            *region_parameters("voldenoise_grouped", pilot_pass(p)),
            _phase(progress, _FIRST_PASS_END, _PILOT_PASS_END), threads=threads)
        progress = _phase(progress, _PILOT_PASS_END, 1.0)
    else:
        pilot = _part(pilot, bounds)
    result = _core.voldenoise_grouped_region(
        _part(x, bounds), pilot, *_placing(bounds, x.shape, box),
        *region_parameters("voldenoise_grouped", p), progress, threads=threads)
    keep_inside(result, out, None, _cut(box), inside)


def _pilot(described, extents) -> Optional[np.ndarray]:
    """voldenoise_grouped's pilot as checked, in the volume's extents; None for the default."""
    if len(described) < 4 or described[3][4].size == 0:
        return None
    return described[3][4].reshape(extents, order="F")


def _cut(bounds) -> tuple:
    return tuple(slice(lo, hi) for lo, hi in bounds)


def _part(x: np.ndarray, bounds) -> np.ndarray:
    return np.asfortranarray(x[_cut(bounds)])


def _placing(bounds, shape, box) -> tuple:
    """A region call's origin, whole extents and box (first voxel, then extents)."""
    return tuple(lo for lo, _ in bounds), shape, tuple(lo for lo, _ in box) + tuple(hi - lo for lo, hi in box)


def _phase(progress, start: float, stop: float):
    """progress for one part of a call, from start to stop of the whole's share."""
    if progress is None:
        return None
    return lambda share: progress(start + (stop - start) * share)
