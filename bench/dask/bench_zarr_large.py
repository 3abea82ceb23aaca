"""A volume larger than a worker's memory: Zarr on disk, denoised by memory-limited workers.

    build/venv/bin/python bench/dask/bench_zarr_large.py [--shape 1024 1024 512] [--chunk 128]
        [--workers 2] [--memory-limit 1.5GB] [--search-radius 1] [--dir build/bench/zarr]

Writes a synthetic phantom (two half-spaces of 60 and 100 with Gaussian noise
of 8, float64) as a Zarr array chunk by chunk, then runs voxbox.dask's
voldenoise on it on a LocalCluster of worker processes with the given memory
limit, writing the result as another Zarr array. Meanwhile every worker's
resident memory is sampled each half second. Prints the peak per worker, the
throughput in voxels per second, and the in-memory call's throughput on a
fitting volume (a corner of the phantom, 2c x 2c x 4c voxels) for
comparison, and that the chunked run of that corner gives the in-memory
call's bits. Not a test.
"""

from __future__ import annotations

import argparse
import os
import shutil
import threading
import time

import dask.array as da
import distributed
import numpy as np

import voxbox
import voxbox.dask as vd

SIGMA = 8.0


def phantom_block(block_id=None, block_info=None):
    """The phantom's values in one chunk, the same whatever the chunking (seeded by position)."""
    loc = block_info[None]["array-location"]
    shape = tuple(b - a for a, b in loc)
    x = np.arange(loc[0][0], loc[0][1])[:, None, None]
    n = block_info[None]["shape"][0]
    rng = np.random.default_rng([loc[0][0], loc[1][0], loc[2][0]])
    clean = np.where(x < n // 2, 60.0, 100.0) * np.ones(shape)
    return np.asfortranarray(clean + SIGMA * rng.standard_normal(shape))


def resident_memory():
    import psutil
    return psutil.Process().memory_info().rss


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shape", type=int, nargs=3, default=[1024, 1024, 512])
    parser.add_argument("--chunk", type=int, default=128)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--memory-limit", default="1.5GB")
    parser.add_argument("--search-radius", type=int, default=1)
    parser.add_argument("--block-radius", type=int, default=1)
    parser.add_argument("--dir", default=os.path.join("build", "bench", "zarr"))
    args = parser.parse_args()
    shape, c, v, f = tuple(args.shape), args.chunk, args.search_radius, args.block_radius
    os.makedirs(args.dir, exist_ok=True)
    source, target = os.path.join(args.dir, "phantom.zarr"), os.path.join(args.dir, "denoised.zarr")
    voxels = int(np.prod(shape))
    print(f"volume {shape[0]}x{shape[1]}x{shape[2]} doubles ({voxels * 8 / 2**30:.1f} GiB), chunks {c}^3, "
          f"v={v}, f={f}, {args.workers} workers of {args.memory_limit}")

    with distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                  memory_limit=args.memory_limit, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        start = time.perf_counter()
        volume = da.map_blocks(phantom_block, chunks=tuple((c,) * (n // c) + ((n % c,) if n % c else ())
                                                          for n in shape), dtype=np.float64)
        volume.to_zarr(source, overwrite=True)
        print(f"phantom written to {source} in {time.perf_counter() - start:.1f} s")

        peaks = {}
        done = threading.Event()

        def sample():
            while not done.is_set():
                try:
                    for worker, rss in client.run(resident_memory).items():
                        peaks[worker] = max(peaks.get(worker, 0), rss)
                except Exception:  # a worker restarting: sample again
                    pass
                done.wait(0.5)

        sampler = threading.Thread(target=sample)
        sampler.start()
        start = time.perf_counter()
        try:
            vd.voldenoise(da.from_zarr(source), v, f, SIGMA).to_zarr(target, overwrite=True)
        finally:
            done.set()
            sampler.join()
        seconds = time.perf_counter() - start

    rate = voxels / seconds
    print(f"denoised into {target} in {seconds:.1f} s: {rate / 1e6:.3f} Mvoxel/s")
    for worker, peak in sorted(peaks.items()):
        print(f"  peak resident memory of {worker}: {peak / 1e9:.2f} GB (limit {args.memory_limit})")

    # The in-memory call on a fitting volume: a corner of the phantom.
    slab = da.from_zarr(source)[: 2 * c, : 2 * c, : min(shape[2], 4 * c)].compute()
    slab = np.asfortranarray(slab)
    start = time.perf_counter()
    eager = voxbox.voldenoise(slab, v, f, SIGMA)
    eager_rate = slab.size / (time.perf_counter() - start)
    print(f"in memory, {slab.shape[0]}x{slab.shape[1]}x{slab.shape[2]}: {eager_rate / 1e6:.3f} Mvoxel/s; "
          f"throughput ratio in memory / chunked: {eager_rate / rate:.2f}")

    whole = vd.voldenoise(da.from_zarr(source)[: 2 * c, : 2 * c, : min(shape[2], 4 * c)], v, f, SIGMA)
    same = np.array_equal(np.asarray(whole.compute()).view(np.uint64), eager.view(np.uint64))
    print(f"chunked run of the slab identical to the in-memory call: {same}")
    if os.environ.get("KEEP_ZARR") is None:
        shutil.rmtree(source)
        shutil.rmtree(target)


if __name__ == "__main__":
    main()
