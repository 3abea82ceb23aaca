"""The command line's chunked runs: voxbox.dask on image files or Zarr volumes.

A run is chunked when --chunks, --workers or --scheduler is given, or when
the input or an output is a Zarr store. Image input is read chunk by chunk
from the file (no whole copy in memory); what is written, and how, is
voxbox.cli._chunked_outputs'. Everything that can be checked is checked
before the first chunk is computed.
"""

from __future__ import annotations

import argparse
import asyncio
import contextlib
import math
import os
import sys
import time
import warnings
from concurrent.futures import ThreadPoolExecutor
from typing import Optional, Sequence, Tuple

import numpy as np

from .. import _core
from .._errors import VoxboxError
from ._cluster import scheduler
from ._chunked_outputs import also_written, image_files, lazy_images, notes, plan
from ._common import DEFAULT_CHUNK, MOST_CHUNKS, ZARR_SUFFIX, Refused, denoiser, is_zarr, reason
from ._nifti import open_nifti, read_mask, volume_shape
from ._options import parse_chunks, per_voxel_noise
from ._paths import check_input


def _open_zarr(path: str):
    import zarr

    check_input(path)
    try:  # by its full name: the workers of a cluster open it from their own folder
        return zarr.open_array(os.path.abspath(path), mode="r")
    except Exception as e:  # zarr raises several kinds for what it cannot open
        raise Refused(f"{path}: not a Zarr array ({reason(e)})") from None


def _zarr_affine(path: str, affine):
    """The affine attribute of a Zarr input as a 4x4 array, None without one; refused before any
    work unless it is a 4x4 matrix of finite numbers (NIfTI output needs one, Zarr output keeps it)."""
    if affine is None:
        return None
    try:
        matrix = np.array(affine, dtype=float)
    except (TypeError, ValueError):  # text, ragged rows, mappings
        matrix = None
    if matrix is None or matrix.shape != (4, 4) or not np.isfinite(matrix).all():
        raise Refused(f"{path}: its affine attribute is not a 4x4 matrix of finite numbers")
    return matrix


def read_lazy(path: str, chunks: Optional[Tuple[int, ...]]):
    """(image or None, affine or None, dask array) of the input, read chunk by chunk."""
    import dask.array as da

    if is_zarr(path):
        store = _open_zarr(path)
        if store.ndim > 3:
            raise Refused(f"{path}: {store.ndim}-D array; only 2-D and 3-D volumes are denoised")
        volume = da.from_zarr(store)
        if chunks:
            volume = volume.rechunk(tuple(min(c, max(n, 1)) for c, n in zip(chunks, volume.shape)))
        return None, _zarr_affine(path, store.attrs.get("affine")), volume
    image = open_nifti(path, series=True)
    shape = volume_shape(image.shape)
    # Chunks no larger than the volume (a huge --chunks is the whole axis); a series' volumes
    # one by one; extents of 1 beyond the third dropped.
    size = tuple(min(c, max(n, 1)) for c, n in zip(chunks or (DEFAULT_CHUNK,) * 3, shape))
    volume = da.from_array(image.dataobj, chunks=size + (1,) * (len(image.shape) - len(size)),
                           asarray=True, fancy=False)
    return image, image.affine, volume.reshape(shape) if shape != image.shape else volume


def _denoise_lazy(call, volume, pair: bool):
    """The call on the volume, or on each volume of a series: one graph, so that the volumes'
    chunks share the workers. pair: the call gives two arrays (the result and its noise map)."""
    if volume.ndim < 4:
        return call(volume)
    import dask.array as da

    results = [call(volume[..., t]) for t in range(volume.shape[3])]
    if pair:
        return tuple(da.stack(r, axis=3) for r in zip(*results))
    return da.stack(results, axis=3)


def _check_chunk_count(volume) -> None:
    count = math.prod(len(c) for c in volume.chunks)
    if count > MOST_CHUNKS:
        grid = "x".join(str(max(c)) for c in volume.chunks)
        raise Refused(f"chunks of {grid} voxels make {count} chunks; at most {MOST_CHUNKS} "
                      "per run, give larger --chunks")


def _on_local_threads(lazy: Sequence):
    """Computes the lazy arrays and writes together on dask's threaded scheduler, on threads
    that Ctrl-C stops as it stops an in-memory call.

    Ctrl-C reaches the main thread only: the chunks' region calls on the pool's threads answer
    to a stop scope, which the main thread stops on its way out, so that the chunks being
    computed stop within the library's check interval and no other starts.
    """
    import dask
    from dask.system import CPU_COUNT

    scope = _core.StopScope()
    pool = ThreadPoolExecutor(dask.config.get("num_workers", None) or CPU_COUNT,
                              initializer=scope.__enter__)
    try:
        return dask.compute(*lazy, scheduler="threads", pool=pool)
    finally:
        scope.stop()
        pool.shutdown(wait=True, cancel_futures=True)


def run(lazy: Sequence, client, progress: bool, label: str) -> list:
    """Computes the lazy arrays and delayed writes together (their common tasks once); Dask's
    progress bar on stderr for long runs.

    A failure of the run (a file that cannot be read after all, a cluster that went away)
    ends it with one line; the routines' own refusals pass as they are.
    """
    try:
        if client is None:
            from dask.diagnostics import ProgressBar

            bar = ProgressBar(minimum=2.0, out=sys.stderr) if progress else contextlib.nullcontext()
            with bar:
                return list(_on_local_threads(lazy))
        futures = client.compute(list(lazy))
        if progress:
            from distributed import progress as show

            with contextlib.redirect_stdout(sys.stderr):
                show(futures)
            print(file=sys.stderr)
        return client.gather(futures)
    except (VoxboxError, Refused):
        raise
    except Exception as e:
        raise Refused(f"{label}: the run failed ({type(e).__name__}: {reason(e)})") from None
    except asyncio.CancelledError:  # a cluster's futures, when it went away
        raise Refused(f"{label}: the run failed (its tasks were cancelled: the cluster went "
                      "away)") from None


def _zarr_write(lazy, path: str, affine, dtype: str, outputs):
    """The delayed write of lazy into a store staged in outputs, to be published as path."""
    import zarr

    temporary = outputs.temporary(path, ZARR_SUFFIX, folder=True)
    store = zarr.open_array(temporary, mode="w", shape=lazy.shape, dtype=dtype,
                            chunks=tuple(max(c) for c in lazy.chunks))
    if affine is not None:
        store.attrs["affine"] = np.asarray(affine).tolist()
    return lazy.astype(dtype).store(store, lock=False, compute=False)


def denoise_chunked(args: argparse.Namespace, outputs) -> Tuple[str, dict]:
    """The run through voxbox.dask, on the local threads or a dask.distributed cluster, its images
    staged in outputs (voxbox.cli._publish.Outputs); returns the summary line and what the
    sidecars record."""
    try:
        from .. import dask as lazy_voxbox
    except ImportError:
        raise Refused("--chunks, --workers, --scheduler and Zarr need dask "
                      "and zarr: pip install \"voxbox[dask]\"") from None
    chunks = parse_chunks(args.chunks) if args.chunks is not None else None
    image, affine, volume = read_lazy(args.input, chunks)
    _check_chunk_count(volume)
    images = plan(args, volume.size)
    mask = None if args.mask is None else \
        read_mask(args.mask, image, volume.shape[:3], tuple(max(c) for c in volume.chunks[:3]))
    pair = per_voxel_noise(args)
    call, how = denoiser(args, lazy_voxbox, mask=mask, **({"noise_map": True} if pair else {}))
    files = image_files(args, images, image, affine, image.shape if image else volume.shape, outputs)
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always", lazy_voxbox.ChunkingWarning)
        result = _denoise_lazy(call, volume, pair)  # checked before any worker starts
    for w in said:
        print(f"voxbox: note: {w.message}", file=sys.stderr)
    arrays = lazy_images(args, volume, result, mask)
    # The stores are staged in outputs, which removes those not published after the cluster
    # has stopped: workers of a stopped run may still be writing chunks into them.
    lazy = [arrays[p.option] if p.option in files else
            _zarr_write(arrays[p.option], p.path, affine, args.dtype, outputs) for p in images]
    start = time.perf_counter()
    with scheduler(args.workers, args.scheduler, args.dashboard) as client:
        label = f"{args.input} to {images[0].path}"
        for p, computed in zip(images, run(lazy, client, not args.quiet, label)):
            if p.option in files:
                files[p.option].write(computed.reshape(files[p.option].shape))
        where = f"{args.workers} worker processes" if args.workers else \
            (f"scheduler {args.scheduler}" if args.scheduler else "local threads")
    seconds = time.perf_counter() - start
    shape = "x".join(map(str, volume.shape[:3]))
    volumes = f", {volume.shape[3]} volumes" if volume.ndim == 4 else ""
    grid = "x".join(str(max(c)) for c in arrays["OUT"].chunks[:3])
    summary = (f"denoised {args.input} ({shape}{volumes}, chunks {grid}, {where}) with {how} in "
               f"{seconds:.2f} s; wrote {images[0].path} ({args.dtype}){also_written(images)}"
               f"{notes(images)}")
    record = {"sigma": args.sigma, "chunks": args.chunks,
              "volumes": volume.shape[3] if volume.ndim == 4 else 1}
    return summary, record
