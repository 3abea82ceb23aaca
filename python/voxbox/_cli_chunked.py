"""The command line's chunked runs: voxbox.dask on NIfTI or Zarr volumes.

A run is chunked when --chunks, --workers or --scheduler is given, or when
the input or the output is a Zarr store. NIfTI input is read chunk by chunk
from the file (no whole copy in memory); output of 2^31 voxels or more goes
to a Zarr store even when NIfTI was asked for (NIfTI output is assembled in
memory), and the summary says so.
"""

from __future__ import annotations

import contextlib
import os
import shutil
import sys
import tempfile
from typing import Optional, Tuple

import numpy as np

from .cli import DEFAULT_CHUNK, Refused

LARGE_OUTPUT = 2 ** 31  # voxels; NIfTI output of this many or more is written as Zarr
ZARR_SUFFIX = ".zarr"


def is_zarr(path: str) -> bool:
    return path.rstrip("/").endswith(ZARR_SUFFIX)


def parse_chunks(text: str) -> Tuple[int, ...]:
    try:
        chunks = tuple(int(c) for c in text.split(","))
    except ValueError:
        raise Refused(f"--chunks {text}: give one size or three, e.g. 64 or 64,64,32") from None
    if len(chunks) not in (1, 3) or min(chunks) < 1:
        raise Refused(f"--chunks {text}: give one size or three, each at least 1")
    return chunks * 3 if len(chunks) == 1 else chunks


def read_lazy(path: str, chunks: Optional[Tuple[int, ...]], open_nifti):
    """(image or None, affine or None, dask array) of the input, read chunk by chunk."""
    import dask.array as da

    size = chunks or (DEFAULT_CHUNK,) * 3
    if is_zarr(path):
        import zarr

        try:
            store = zarr.open_array(path, mode="r")
        except Exception as e:  # zarr raises several kinds for what it cannot open
            raise Refused(f"{path}: cannot read as a Zarr array ({e})") from None
        if store.ndim > 3:
            raise Refused(f"{path}: {store.ndim}-D array; only 2-D and 3-D volumes are denoised")
        volume = da.from_zarr(store)
        if chunks:
            volume = volume.rechunk(size[: volume.ndim])
        affine = store.attrs.get("affine")
        return None, (None if affine is None else np.asarray(affine, dtype=float)), volume
    image = open_nifti(path)
    shape = image.shape
    # Read chunk by chunk from the file; extents of 1 beyond the third dropped.
    volume = da.from_array(image.dataobj, chunks=size[:3] + (1,) * (len(shape) - 3),
                           asarray=True, fancy=False)
    return image, image.affine, volume.reshape(shape[:3]) if len(shape) > 3 else volume


@contextlib.contextmanager
def scheduler(workers: Optional[int], address: Optional[str]):
    """A dask.distributed client for --workers or --scheduler, else dask's local threads."""
    if workers is None and address is None:
        yield None
        return
    try:
        import distributed
    except ImportError:
        raise Refused("--workers and --scheduler need dask.distributed "
                      "(Debian package python3-distributed)") from None
    if address is not None:
        try:
            client = distributed.Client(address, timeout="20s")
        except (OSError, TimeoutError) as e:
            raise Refused(f"--scheduler {address}: cannot connect ({e})") from None
        with client:
            yield client
        return
    if workers < 1:
        raise Refused("--workers needs at least 1 worker")
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        yield client


def run(lazy, client, progress: bool):
    """Computes lazy (an array, or a delayed write); Dask's progress bar on stderr for long runs."""
    if client is None:
        from dask.diagnostics import ProgressBar

        bar = ProgressBar(minimum=2.0, out=sys.stderr) if progress else contextlib.nullcontext()
        with bar:
            return lazy.compute()
    future = client.compute(lazy)
    if progress:
        from distributed import progress as show

        with contextlib.redirect_stdout(sys.stderr):
            show(future)
        print(file=sys.stderr)
    return future.result()


def write_zarr(path: str, out, affine, dtype: str, client, progress: bool) -> None:
    """Writes the store under a temporary name in its folder, then renames it over path."""
    folder = os.path.dirname(os.path.abspath(path.rstrip("/")))
    if not os.path.isdir(folder):
        raise Refused(f"{path}: cannot write (no folder {folder})")
    temporary = tempfile.mkdtemp(dir=folder, prefix=".voxbox-", suffix=ZARR_SUFFIX)
    try:
        import zarr

        store = zarr.open_array(temporary, mode="w", shape=out.shape, dtype=dtype,
                                chunks=tuple(max(c) for c in out.chunks))
        if affine is not None:
            store.attrs["affine"] = np.asarray(affine).tolist()
        run(out.astype(dtype).store(store, lock=False, compute=False), client, progress)
        if os.path.isdir(path):
            shutil.rmtree(path)
        os.replace(temporary, path)
    except BaseException as e:
        shutil.rmtree(temporary, ignore_errors=True)
        if isinstance(e, OSError):
            raise Refused(f"{path}: cannot write ({e.strerror or e})") from None
        raise
