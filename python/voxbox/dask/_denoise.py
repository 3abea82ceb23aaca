"""voldenoise, voldenoise_local and voldenoise_grouped on dask arrays: one region per chunk."""

from __future__ import annotations

import functools
import itertools
import operator
from typing import Optional, Tuple, Union

import dask
import dask.array as da
import numpy as np
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

from .. import _core
from .._arguments import keyword_switch, missing, octave_extents
from .._denoise.grouped import grouped_values
from .._denoise.regions import (bounding_box, check_mask, halo_of, keep_inside, largest_value, occupied,
                                pilot_pass, region_of, region_parameters)
from . import _plan
from ._lazy import as_float64, check


def _volume_max(x: da.Array):
    """The volume's largest value as the library takes it (see largest_value), lazily."""

    def block_max(b):
        return np.full((1, 1, 1), largest_value(b))

    return x.map_blocks(block_max, chunks=(1, 1, 1), dtype=np.float64).max()


def _overlaps(starts, chunks, lo: int, hi: int):
    """The blocks of one axis that [lo, hi) meets: (block index, slice within the block)."""
    return [(j, slice(max(lo, s) - s, min(hi, s + c) - s))
            for j, (s, c) in enumerate(zip(starts, chunks)) if s < hi and lo < s + c]


def _span(box_start, box_shape, shape, halo, within):
    """What a chunk's task computes and reads: the box of the chunk it computes (None when
    the mask's box does not meet it), the region of the box, and the span the task reads (the
    region, and with a mask the chunk too, whose other voxels keep the input's values)."""
    chunk = [(s, s + c) for s, c in zip(box_start, box_shape)]
    box = chunk if within is None else [(max(lo, wlo), min(hi, whi))
                                        for (lo, hi), (wlo, whi) in zip(chunk, within)]
    if any(lo >= hi for lo, hi in box):
        return None, None, chunk
    region = region_of(box, shape, halo)
    if within is None:
        return box, region, region
    return box, region, [(min(a, c), max(b, d)) for (a, b), (c, d) in zip(region, chunk)]


class _Region:
    """What a chunk's task is told besides its parts: where each part goes in the span it
    reads, and the region call to make. One plain object, so that the graph's tasks hold
    only their parts' keys for dask to look into."""

    __slots__ = ("offsets", "span", "inner", "chunk", "where", "routine", "call", "noise", "threads")

    def __init__(self, offsets, span, inner, chunk, where, routine, call, noise, threads):
        self.offsets, self.span, self.inner, self.chunk, self.where = offsets, span, inner, chunk, where
        self.routine, self.call, self.noise, self.threads = routine, call, noise, threads

    def __getstate__(self):
        return tuple(getattr(self, k) for k in self.__slots__)

    def __setstate__(self, state):
        for k, v in zip(self.__slots__, state):
            setattr(self, k, v)


def _serve(routine: str, x: da.Array, halo: int, mask: Optional[da.Array], within, threads: int, *extra,
           noise: bool = False, companions: Tuple[da.Array, ...] = ()):
    """The volume assembled from one library call per chunk, each on its chunk's region and on
    up to `threads` threads (0: the library's default); with noise, the tuple of that and the
    noise map the calls give (0 where they compute nothing). The regions of `companions`
    (arrays in x's shape and chunks: voldenoise_grouped's pilot) follow x's in each call.

    A chunk's task receives the parts of the input blocks its span meets (the
    whole block in its middle, slices of the halo's width from its
    neighbours), so only halo-sized pieces move between workers and the
    graph grows with the chunk count: at most 27 slicing tasks and one call
    per chunk. A dask array among `extra` (the volume's maximum, last) is
    computed once and handed to every call. With a mask (in x's chunks) and
    its bounding box `within`, a chunk is computed only on its part of the
    box, and only the mask's voxels take the result; a chunk outside the box
    is the input's.
    """
    shape = x.shape
    token = tokenize(routine, x, halo, mask, within, threads, *extra, noise, *companions)
    name = f"{routine}-{token}"
    arrays = (x,) + tuple(companions)
    pieces_of = [f"{routine}-region-piece-{k}-{token}" for k in range(len(arrays))]
    starts = [np.cumsum((0,) + c[:-1]).tolist() for c in x.chunks]
    lazy = [e for e in extra if isinstance(e, da.Array)]
    plain = extra[:len(extra) - len(lazy)]
    graph = {}
    for index in itertools.product(*(range(len(c)) for c in x.chunks)):
        box_start = [starts[a][i] for a, i in enumerate(index)]
        box_shape = [x.chunks[a][i] for a, i in enumerate(index)]
        box, region, span = _span(box_start, box_shape, shape, halo, within)
        if box is None:  # the mask's box does not meet the chunk
            graph[(name,) + index] = (_without_noise, (x.name,) + index) if noise else (x.name,) + index
            continue
        axes = [_overlaps(starts[a], x.chunks[a], lo, hi) for a, (lo, hi) in enumerate(span)]
        parts, offsets = [[] for _ in arrays], []
        for pieces in itertools.product(*axes):
            block = tuple(b for b, _ in pieces)
            whole = all(c.stop - c.start == x.chunks[a][b] for a, (b, c) in enumerate(pieces))
            for array, piece, array_parts in zip(arrays, pieces_of, parts):
                if whole:
                    array_parts.append((array.name,) + block)
                else:
                    key = (piece,) + index + block
                    # The cut rides in the callable, where dask does not look for keys.
                    graph[key] = (functools.partial(_piece, tuple(c for _, c in pieces)), (array.name,) + block)
                    array_parts.append(key)
            offsets.append([starts[a][b] + c.start - lo for a, ((b, c), (lo, _)) in
                            enumerate(zip(pieces, span))])
        call = (tuple(lo for lo, _ in region), shape,
                tuple(lo for lo, _ in box) + tuple(hi - lo for lo, hi in box), *plain)
        plan = _Region(offsets, span, [(lo - s, hi - s) for (lo, hi), (s, _) in zip(region, span)],
                       [(s - lo, s + c - lo) for s, c, (lo, _) in zip(box_start, box_shape, span)],
                       [(lo - s, hi - s) for (lo, hi), s in zip(box, box_start)], routine, call, noise,
                       threads)
        inside = None if mask is None else (mask.name,) + index
        graph[(name,) + index] = (_region_task, plan, parts, inside, *[(e.name,) for e in lazy])
    layers = HighLevelGraph.from_collections(
        name, graph, dependencies=[*arrays, *lazy, *([] if mask is None else [mask])])
    served = da.Array(layers, name, chunks=x.chunks, dtype=np.float64)
    return (_element(served, 0, "denoised"), _element(served, 1, "noise")) if noise else served


def _element(pairs: da.Array, k: int, label: str) -> da.Array:
    """The k-th of the pairs each chunk's task gives, as an array of its own."""
    name = f"{pairs.name}-{label}"
    graph = {(name,) + index: (operator.getitem, (pairs.name,) + index, k)
             for index in itertools.product(*(range(n) for n in pairs.numblocks))}
    return da.Array(HighLevelGraph.from_collections(name, graph, dependencies=[pairs]), name,
                    chunks=pairs.chunks, dtype=np.float64)


def _without_noise(block):
    """A chunk outside the mask's box: the input's, and no noise estimated."""
    return block, np.zeros(block.shape, order="F")


def _piece(cut, block):
    return block[cut]


def _cut(bounds):
    return tuple(slice(lo, hi) for lo, hi in bounds)


def _assemble(plan: _Region, parts) -> np.ndarray:
    """The span put together from its parts, in the library's column-major order."""
    values = np.empty([hi - lo for lo, hi in plan.span], dtype=np.float64, order="F")
    for part, (i, j, k) in zip(parts, plan.offsets):
        values[i:i + part.shape[0], j:j + part.shape[1], k:k + part.shape[2]] = part
    return values


def _region_task(plan: _Region, parts, inside, *extra):
    """The spans of the volume (and its companions) put together from their parts (one list
    per array), and the region call on their regions. With a mask (inside: its chunk), the
    chunk of the input with the mask's voxels in its part of the box replaced by the result.
    With plan.noise, the pair of that and the chunk's noise map (with a mask, 0 but on the
    mask's voxels)."""
    spans = [_assemble(plan, array_parts) for array_parts in parts]
    call = functools.partial(getattr(_core, plan.routine + "_region"), threads=plan.threads,
                             **({"noise_map": True} if plan.noise else {}))
    if inside is None:  # the span is the region
        return call(*spans, *plan.call, *extra)
    result = call(*(np.asfortranarray(s[_cut(plan.inner)]) for s in spans), *plan.call, *extra)
    values = spans[0]
    out = values[_cut(plan.chunk)].copy(order="F")
    noise = np.zeros(out.shape, order="F") if plan.noise else None
    keep_inside(result, out, noise, _cut(plan.where), inside)
    return out if noise is None else (out, noise)


def _prepare(routine: str, volume, p: dict):
    volume = da.asarray(volume)
    extents = octave_extents(volume.shape)
    nx, ny, nz = (tuple(extents) + (1,))[:3]
    x = as_float64(volume)
    if x.shape != (nx, ny, nz):
        x = x.reshape((nx, ny, nz))
    halo = halo_of(routine, p)
    if 0 in x.shape:
        return volume, x, halo
    chunks = _plan.plan_chunks(routine, x.chunks, x.shape, halo, _plan.REGION_VOXEL_LIMIT)
    return volume, x.rechunk(chunks) if chunks != x.chunks else x, halo


def _finish(volume: da.Array, out: da.Array) -> da.Array:
    return out.reshape(volume.shape) if out.shape != volume.shape else out


def _within(routine: str, volume: da.Array, x: da.Array, mask):
    """The mask as booleans in x's shape and chunks, and its bounding box (None if it has no
    nonzero voxel); (None, None) without a mask. The box is computed here, before the graph."""
    if mask is None:
        return None, None
    inside = da.asarray(mask)
    check_mask(routine, inside.shape, volume.shape)
    inside = (inside != 0).reshape(x.shape).rechunk(x.chunks)
    return inside, bounding_box(dask.compute(*occupied(inside)))


def _denoised(routine: str, volume, p: dict, mask, noise: bool = False, companion=None):
    """The routine's lazy result for the checked parameters p; with noise, the tuple of that
    and its noise map. companion: x (the volume as float64, 3-D, in the chunks it is served
    in) to the array whose regions each call takes after x's (voldenoise_grouped's pilot)."""
    volume, x, halo = _prepare(routine, volume, p)
    inside, within = (None, None) if 0 in x.shape else _within(routine, volume, x, mask)
    if 0 in x.shape:
        out = da.zeros(volume.shape, dtype=np.float64)
    elif inside is not None and within is None:  # a mask of zeros: the input
        out = _finish(volume, x)
    else:
        maximum = _volume_max(x) if routine == "voldenoise_local" else None
        companions = () if companion is None else (companion(x),)
        served = _serve(routine, x, halo, inside, within, p["threads"],
                        *region_parameters(routine, p, maximum), noise=noise, companions=companions)
        return tuple(_finish(volume, s) for s in served) if noise else _finish(volume, served)
    return (out, da.zeros_like(out)) if noise else out


def voldenoise(volume, search_radius=5, block_radius=1, sigma: Optional[float] = None,
               rician=False, *, mask=None, threads: Optional[int] = None) -> da.Array:
    """:func:`voxbox.voldenoise` on a dask array: the same arguments, checks and bits.

    Returns a lazy float64 array of the volume's shape, in the volume's
    chunks (or those it was rechunked to, see below), whatever the volume's
    dtype.

    Every chunk is denoised from its region (the chunk and a halo around it)
    by the library's own region call, which visits the block centres near
    the chunk in the whole call's order and slabs, so that every voxel
    receives exactly the sums, and the bits, of the in-memory call, for any
    chunking and any number of workers. The volume's voxel count has no limit
    of its own (the in-memory call's is 2^31).

    With ``mask`` (an array of the volume's shape, NumPy or dask), only the
    mask's voxels are denoised, as :func:`voxbox.voldenoise` with ``mask=``
    does, with its bits: the mask's bounding box is computed first (the mask
    is read once), chunks outside it are the input's, and the others compute
    only their part of the box.

    ``threads`` is the most threads each chunk's call uses, as for the
    in-memory call (None, the default: the CPUs of the process that runs
    the task); the chunks computed at once each use that many.

    Memory per task: the region of a chunk is the chunk and the halo around it,
    R = (cx + 2h)(cy + 2h)(cz + 2h) voxels for a chunk of cx x cy x cz and the
    halo h (clipped at the volume's faces); a task holds about 6 such regions
    of 8-byte doubles (the region, its statistics maps, the accumulators)
    besides its chunk of results. The halo h is v + f + max(f, 1). Chunks
    thinner than h (but the last of an axis) are merged with their neighbours
    first (a :class:`voxbox.dask.ChunkingWarning` says so), and chunks whose
    region would hold 2^31 voxels or more are split, so volumes of any voxel
    count are served (each extent below 2^31 - 1024).

    Raises :class:`voxbox.VoxboxError` with the in-memory call's identifiers
    before the graph is built; ``voldenoise:unknownChunkSizes`` for chunks
    of unknown size (call ``compute_chunk_sizes()`` first), and
    ``voldenoise:haloTooLarge`` when no chunk can keep its region below 2^31
    voxels, ``voldenoise:maskMismatch`` for a mask of another shape, and
    ``voldenoise:invalidThreads`` for a thread count that is not a whole
    number from 1 to 1024.
    """
    p = check("voldenoise", [volume, search_radius, block_radius, sigma, rician], threads=threads)
    return _denoised("voldenoise", volume, p, mask)


def voldenoise_local(volume, search_radius=5, block_radius=1, rician=False, *, mask=None,
                     noise_map: bool = False,
                     threads: Optional[int] = None) -> Union[da.Array, Tuple[da.Array, da.Array]]:
    """:func:`voxbox.voldenoise_local` on a dask array: the same arguments, checks and bits.

    Returns a lazy float64 array of the volume's shape, as :func:`voldenoise`
    does; with ``noise_map=True`` (the Rician switch on only), the tuple
    (denoised, noise) of two such arrays, noise holding the in-memory call's
    noise map to the bit (each voxel's noise standard deviation, 0 where no
    block centre left an estimate and outside the mask). Both come from the
    same tasks: compute them together (``dask.compute(denoised, noise)``,
    or one ``da.store``), or the chunks are denoised twice.

    As :func:`voldenoise`; the volume's largest value, which every centre's
    similarity test reads, is reduced over all chunks first. With the Rician
    switch on, each voxel's noise bias comes from the noise map written by
    the centres up to f + 5 voxels away (last writer in the whole call's
    order) and smoothed over 11 voxels along each axis, so the halo grows by 5.

    Memory per task: the region of a chunk is the chunk and the halo around it,
    R = (cx + 2h)(cy + 2h)(cz + 2h) voxels for a chunk of cx x cy x cz and the
    halo h (clipped at the volume's faces); a task holds about 8 such regions
    of 8-byte doubles (the region, its statistics maps, the accumulators, and
    with the switch on the noise map and its smoothing) besides its chunk of
    results. The halo h is v + 2f + 1, and v + 2f + 6 with the Rician switch.
    Chunks thinner than h (but the last of an axis) are merged with their
    neighbours first (a :class:`voxbox.dask.ChunkingWarning` says so), and
    chunks whose region would hold 2^31 voxels or more are split, so volumes of
    any voxel count are served (each extent below 2^31 - 1024).

    Raises :class:`voxbox.VoxboxError` as :func:`voldenoise` does, and
    ``voldenoise_local:noiseMapNeedsRician`` for ``noise_map`` with the
    switch off.
    """
    noise_map = keyword_switch("voldenoise_local", "noise_map", noise_map)
    p = check("voldenoise_local", [volume, search_radius, block_radius, rician], noise_map=noise_map,
              threads=threads)
    return _denoised("voldenoise_local", volume, p, mask, noise=noise_map)


def voldenoise_grouped(volume, sigma=None, rician=False, *, pilot=None, block_size=4, step=3, search_radius=5,
                       group_size=32, mask=None, threads: Optional[int] = None) -> da.Array:
    """:func:`voxbox.voldenoise_grouped` on a dask array: the same arguments, checks and bits,
    but ``sigma`` is required (estimating it would read the whole volume: estimate it first,
    e.g. with :func:`voxbox.estimate_noise` on a part in memory).

    Returns a lazy float64 array of the volume's shape, as :func:`voldenoise`
    does. ``pilot`` (NumPy or dask, of the volume's shape) is served in the
    volume's chunks; None, the default, is :func:`voldenoise`'s (search
    radius 5, block half-size 1, the same sigma and ``rician``) on this
    volume refined by this function's pilot pass (as in memory), each
    computed by its own chunks first. Each chunk is filtered
    by the library's region call, which runs the groups that reach the chunk
    in the whole call's slabs and order, so every voxel has the in-memory
    call's bits, for any chunking and any number of workers; ``mask`` as for
    :func:`voldenoise` (with the default pilot, only the pilot's chunks that
    the mask's box reads are computed).

    Memory per task: the region of a chunk is the chunk and the margin
    around it, R = (cx + 2h)(cy + 2h)(cz + 2h) voxels for a chunk of
    cx x cy x cz and the margin h = 2 search_radius + block_size - 1
    (clipped at the volume's faces); a task holds the region and the
    pilot's, with ``rician`` their two transforms, and the slabs' sums and
    weights over the chunk (at most six chunks), besides its chunk of
    results. Chunks thinner than h are merged and chunks whose region would
    hold 2^31 voxels or more split, as for :func:`voldenoise`.

    Raises :class:`voxbox.VoxboxError` as :func:`voldenoise` does (with
    ``voldenoise_grouped:`` identifiers) before the graph is built, but for
    ``voldenoise_grouped:pilotNotFinite``, which each chunk's task checks on
    its region when computed; TypeError when ``sigma`` is None.
    """
    if sigma is None:
        raise missing("voldenoise_grouped", "sigma")
    values = grouped_values(volume, sigma, rician, pilot, block_size, step, search_radius, group_size)
    p = check("voldenoise_grouped", values, threads=threads)

    def guide(x: da.Array) -> da.Array:
        if pilot is None:
            v, f = p["first_pass"]
            first = _denoised("voldenoise", x, {"search_radius": v, "block_radius": f, "sigma": p["sigma"],
                                                "rician": p["rician"], "threads": p["threads"]}, None)
            first = _denoised("voldenoise_grouped", x, pilot_pass(p), None,
                              companion=lambda y: first.rechunk(y.chunks))
        else:
            first = as_float64(da.asarray(pilot)).reshape(x.shape)
        return first.rechunk(x.chunks)

    return _denoised("voldenoise_grouped", volume, p, mask, companion=guide)
