"""voldenoise and voldenoise_local on dask arrays: one region per chunk."""

from __future__ import annotations

import itertools
from typing import Optional

import dask
import dask.array as da
import numpy as np

from .. import _core
from .._arguments import octave_extents
from . import _plan
from ._lazy import as_float64, check

_MEMORY = """
    Memory per task: the region of a chunk is the chunk and the halo around
    it, R = (cx + 2h)(cy + 2h)(cz + 2h) voxels for a chunk of cx x cy x cz and
    the halo h (clipped at the volume's faces); a task holds about {regions}
    such regions of 8-byte doubles (the region, its statistics maps, the
    accumulators{extra}) besides its chunk of results. The halo h is
    {halo}. Chunks thinner than h (but the last of an axis) are merged
    with their neighbours first (a :class:`voxbox.dask.ChunkingWarning`
    says so), and chunks whose region would hold 2^31 voxels or more are
    split, so volumes of any voxel count are served (each extent below
    2^31 - 1024)."""


def _volume_max(x: da.Array):
    """The largest voxel value, 0 when none is above 0, NaN skipped: as the library takes it."""

    def block_max(b):
        m = np.fmax.reduce(b, axis=None, initial=0.0) if b.size else 0.0
        return np.full((1, 1, 1), m if m > 0 else 0.0)

    return x.map_blocks(block_max, chunks=(1, 1, 1), dtype=np.float64).max()


def _serve(routine: str, x: da.Array, halo: int, *extra) -> da.Array:
    """The volume assembled from one library call per chunk, each on its chunk's region."""
    shape = x.shape
    starts = [np.cumsum((0,) + c[:-1]) for c in x.chunks]
    blocks = np.empty(tuple(len(c) for c in x.chunks), dtype=object)
    for index in itertools.product(*(range(len(c)) for c in x.chunks)):
        box_start = [int(starts[a][i]) for a, i in enumerate(index)]
        box_shape = [x.chunks[a][i] for a, i in enumerate(index)]
        bounds = [_plan.region_bounds(s, s + c, n, halo, even)
                  for s, c, n, even in zip(box_start, box_shape, shape, (True, True, False))]
        region = x[tuple(slice(lo, hi) for lo, hi in bounds)]
        origin = tuple(lo for lo, _ in bounds)
        box = tuple(box_start) + tuple(box_shape)
        task = dask.delayed(_region_task, pure=True)(routine, region, origin, shape, box, *extra)
        blocks[index] = da.from_delayed(task, shape=tuple(box_shape), dtype=np.float64)
    return da.block(blocks.tolist())


def _region_task(routine, region, origin, whole, box, *extra):
    call = getattr(_core, routine + "_region")
    return call(np.asfortranarray(region), origin, whole, box, *extra)


def _prepare(routine: str, volume, p: dict):
    volume = da.asarray(volume)
    extents = octave_extents(volume.shape)
    nx, ny, nz = (tuple(extents) + (1,))[:3]
    x = as_float64(volume)
    if x.shape != (nx, ny, nz):
        x = x.reshape((nx, ny, nz))
    halo = _core.denoise_halo(routine, p["search_radius"], p["block_radius"], p["rician"])
    if 0 in x.shape:
        return volume, x, halo
    chunks = _plan.plan_chunks(routine, x.chunks, x.shape, halo, _plan.REGION_VOXEL_LIMIT)
    return volume, x.rechunk(chunks) if chunks != x.chunks else x, halo


def _finish(volume: da.Array, out: da.Array) -> da.Array:
    return out.reshape(volume.shape) if out.shape != volume.shape else out


def voldenoise(volume, search_radius=5, block_radius=1, sigma: Optional[float] = None,
               rician=False) -> da.Array:
    """:func:`voxbox.voldenoise` on a dask array: the same arguments, checks and bits.

    Every chunk is denoised from its region (the chunk and a halo around it)
    by the library's own region call, which visits the block centres near
    the chunk in the whole call's order and slabs, so that every voxel
    receives exactly the sums, and the bits, of the in-memory call, for any
    chunking and any number of workers. The volume's voxel count has no limit
    of its own (the in-memory call's is 2^31).

    Returns a lazy float64 array of the volume's shape, in the volume's
    chunks (or those it was rechunked to, see below).
""" + _MEMORY.format(regions="6", extra="", halo="v + f + max(f, 1)") + """

    Raises :class:`voxbox.VoxboxError` with the in-memory call's identifiers
    before the graph is built; ``voldenoise:unknownChunkSizes`` for chunks
    of unknown size (call ``compute_chunk_sizes()`` first), and
    ``voldenoise:haloTooLarge`` when no chunk can keep its region below 2^31
    voxels.
    """
    p = check("voldenoise", [volume, search_radius, block_radius, sigma, rician])
    volume, x, halo = _prepare("voldenoise", volume, p)
    if 0 in x.shape:
        return da.zeros(volume.shape, dtype=np.float64)
    out = _serve("voldenoise", x, halo, p["search_radius"],
                 p["block_radius"], p["sigma"], p["rician"])
    return _finish(volume, out)


def voldenoise_local(volume, search_radius=5, block_radius=1, rician=False) -> da.Array:
    """:func:`voxbox.voldenoise_local` on a dask array: the same arguments, checks and bits.

    As :func:`voldenoise`; the volume's largest value, which every centre's
    similarity test reads, is reduced over all chunks first. With the Rician
    switch on, each voxel's noise bias comes from the noise map written by
    the centres up to f + 5 voxels away (last writer in the whole call's
    order) and smoothed over 11 voxels along each axis, so the halo grows by 5.
""" + _MEMORY.format(regions="8", extra=", and with the switch on the noise map and its "
                     "smoothing", halo="v + 2f + 1, and v + 2f + 6 with the Rician switch") + """

    Raises :class:`voxbox.VoxboxError` as :func:`voldenoise` does.
    """
    p = check("voldenoise_local", [volume, search_radius, block_radius, rician])
    volume, x, halo = _prepare("voldenoise_local", volume, p)
    if 0 in x.shape:
        return da.zeros(volume.shape, dtype=np.float64)
    out = _serve("voldenoise_local", x, halo, p["search_radius"], p["block_radius"], p["rician"],
                 _volume_max(x))
    return _finish(volume, out)
