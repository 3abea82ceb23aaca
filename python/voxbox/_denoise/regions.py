"""The geometry the denoisers' region calls share, in memory and chunk by chunk: the mask's
bounding box, the region of a box (the box and its halo), and the volume's maximum.

A region call computes a box of the volume from the box and a halo around it, clipped at the
volume's faces, with its x and y origin moved down to even, where the block centres lie.
"""

from __future__ import annotations

from typing import List, Optional, Sequence, Tuple

import numpy as np

from .. import _core
from .._errors import table_error

Bounds = Tuple[int, int]  # first and one-past-last index along an axis

# Per axis, whether a region's origin moves down to even (the block centres' grid).
EVEN_ORIGIN = (True, True, False)


def region_bounds(start: int, stop: int, extent: int, halo: int, even: bool) -> Bounds:
    """The region's bounds along an axis of `extent` voxels for the box start .. stop - 1."""
    lo = max(0, start - halo)
    if even:
        lo -= lo & 1
    return lo, min(extent, stop + halo)


def region_of(box: Sequence[Bounds], shape: Sequence[int], halo: int) -> List[Bounds]:
    """The region's bounds along each of the three axes for the box."""
    return [region_bounds(lo, hi, n, halo, even) for (lo, hi), n, even in zip(box, shape, EVEN_ORIGIN)]


def check_mask(routine: str, mask_shape: Sequence[int], volume_shape: Sequence[int]) -> None:
    if tuple(mask_shape) != tuple(volume_shape):
        raise table_error(routine, "maskMismatch")


def occupied(inside):
    """Per axis, whether each index holds a nonzero voxel of the mask `inside` (a NumPy or
    a dask array: for dask, arrays to compute together)."""
    return [inside.any(axis=tuple(a for a in range(inside.ndim) if a != axis)) for axis in range(inside.ndim)]


def bounding_box(occupied_axes) -> Optional[Tuple[Bounds, ...]]:
    """The mask's bounding box from what :func:`occupied` gives (computed); None if the mask has
    no nonzero voxel."""
    box = []
    for hits in occupied_axes:
        found = np.flatnonzero(hits)
        if found.size == 0:
            return None
        box.append((int(found[0]), int(found[-1]) + 1))
    return tuple(box)


def largest_value(x: np.ndarray) -> float:
    """The largest voxel value, NaN skipped, 0 when none is above 0: the volume's maximum as
    voldenoise_local's library call takes it (every centre's similarity test reads it)."""
    m = float(np.fmax.reduce(x, axis=None, initial=0.0)) if x.size else 0.0
    return m if m > 0 else 0.0


def halo_of(routine: str, p: dict) -> int:
    """The halo the routine's region call needs around its box, from the checked parameters p
    (voldenoise_grouped's margin, which its pilot needs too)."""
    if routine == "voldenoise_grouped":
        return _core.grouped_margin(p["block_size"], p["search_radius"])
    return _core.denoise_halo(routine, p["search_radius"], p["block_radius"], p["rician"])


def first_pass_halo(p: dict) -> int:
    """The halo of voldenoise's first pass, the default pilot of voldenoise_grouped."""
    v, f = p["first_pass"]
    return _core.denoise_halo("voldenoise", v, f, p["rician"])


def region_parameters(routine: str, p: dict, maximum=None) -> tuple:
    """The parameters of the routine's region call after its region and box (and for
    voldenoise_grouped its pilot's region), from the checked parameters p; voldenoise_local's
    last is `maximum`, the whole volume's."""
    if routine == "voldenoise":
        return p["search_radius"], p["block_radius"], p["sigma"], p["rician"]
    if routine == "voldenoise_grouped":
        return p["sigma"], p["rician"], p["block_size"], p["step"], p["search_radius"], p["group_size"]
    return p["search_radius"], p["block_radius"], p["rician"], maximum


def pilot_pass(p: dict) -> dict:
    """voldenoise_grouped's checked parameters for the pass that refines its default pilot."""
    step, group_size = p["pilot_pass"]
    return {**p, "step": step, "group_size": group_size}


def first_pass_parameters(p: dict) -> tuple:
    """voldenoise's region call parameters for voldenoise_grouped's default pilot."""
    v, f = p["first_pass"]
    return v, f, p["sigma"], p["rician"]


def keep_inside(result, out: np.ndarray, noise: Optional[np.ndarray], where, inside: np.ndarray) -> None:
    """out (and noise, unless None) take a region call's result (with noise, the pair of the
    denoised box and its noise map) on the mask's voxels of where, the box's slices."""
    if noise is not None:
        result, noise_result = result
        np.copyto(noise[where], noise_result, where=inside[where])
    np.copyto(out[where], result, where=inside[where])
