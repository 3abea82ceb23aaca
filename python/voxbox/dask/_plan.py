"""Chunk arithmetic of the denoisers: halos, thin chunks, the region limit.

A chunk's task reads a region of the volume: its chunk and a halo on every
side (clipped at the volume's faces; the x and y origin moved down to even,
where the block centres lie). Chunks thinner than the halo would read more
halo than chunk, so neighbours are merged until each but the last of an
axis holds at least the halo (any chunking gives the same bits: a region
is read from as many chunks as it spans); chunks whose region would hold
``REGION_VOXEL_LIMIT`` voxels or more (the library's kernels index a region
with 32 bits) are split. Both happen before the graph is built.
"""

from __future__ import annotations

import math
import warnings
from typing import List, Sequence, Tuple

from .._errors import table_error
from .._denoise.regions import EVEN_ORIGIN, region_bounds

# A region handed to the library holds fewer voxels than this. Tests lower it.
REGION_VOXEL_LIMIT = 2 ** 31


class ChunkingWarning(UserWarning):
    """The volume was rechunked: its chunks were thinner than the halo."""


def _merge_thin(chunks: Sequence[int], halo: int) -> List[int]:
    """Neighbouring chunks merged until each but the last holds at least halo voxels."""
    merged: List[int] = []
    for c in chunks:
        if merged and merged[-1] < halo:
            merged[-1] += c
        else:
            merged.append(c)
    return merged


def _region_extent(chunks: Sequence[int], extent: int, halo: int, even: bool) -> int:
    widest, start = 0, 0
    for c in chunks:
        lo, hi = region_bounds(start, start + c, extent, halo, even)
        widest = max(widest, hi - lo)
        start += c
    return widest


def _split(chunks: Sequence[int], cap: int) -> List[int]:
    """Every chunk longer than cap cut into near-equal pieces of at most cap."""
    out: List[int] = []
    for c in chunks:
        pieces = max(1, math.ceil(c / cap))
        base, extra = divmod(c, pieces)
        out += [base + 1] * extra + [base] * (pieces - extra)
    return out


def plan_chunks(routine: str, chunks: Sequence[Sequence[int]], shape: Sequence[int], halo: int,
                limit: int) -> Tuple[Tuple[int, ...], ...]:
    """The chunks the volume is served in: thin chunks merged (with a ChunkingWarning), then
    chunks split until every region holds fewer than `limit` voxels."""
    plan = [_merge_thin(c, halo) if c else list(c) for c in chunks]
    if any(len(p) != len(c) for p, c in zip(plan, chunks)):
        warnings.warn(
            f"{routine}: chunks thinner than the halo of {halo} voxels were merged with their "
            f"neighbours (chunks now {tuple(max(p) if p else 0 for p in plan)} at most); chunks "
            f"of at least {halo} voxels (but the last of an axis) are kept as they are.",
            ChunkingWarning, stacklevel=5)
    def regions() -> int:
        return math.prod(_region_extent(p, n, halo, e) for p, n, e in zip(plan, shape, EVEN_ORIGIN))

    while regions() >= limit:
        # Halve the longest chunks of the axis whose regions are the widest, never below the
        # halo (or 1 with no halo).
        widths = [max(p) if p else 0 for p in plan]
        floor = max(halo, 1)
        axes = [a for a in range(3) if widths[a] > floor]
        if not axes:
            raise table_error(routine, "haloTooLarge", halo)
        a = max(axes, key=lambda k: widths[k])
        plan[a] = _split(plan[a], max(floor, (widths[a] + 1) // 2))
    return tuple(tuple(p) for p in plan)
