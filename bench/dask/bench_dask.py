"""voxbox.dask against the in-memory call: overhead on worker processes, and 1 -> 2 workers.

    build/venv/bin/python bench/dask/bench_dask.py [--size 128] [--chunk 64] [--search-radius 3]

Runs each denoiser on a size^3 volume in memory (the library's slab threads
on every core) and through voxbox.dask on LocalClusters of 1 and 2 worker
processes of one thread each, chunks of chunk^3; checks that the bits are
the same and prints the times, the ratios to the in-memory call and the
cost per voxel. Cluster start-up is not timed; the volume is sent to the
workers inside the timed run, as a user's graph would read it. Not a test:
times on a shared machine vary, so each figure is the best of --repeat runs.
"""

from __future__ import annotations

import argparse
import time
import warnings

import dask.array as da
import distributed
import numpy as np

import voxbox
import voxbox.dask as vd


def best(call, repeat):
    times, result = [], None
    for _ in range(repeat):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=128)
    parser.add_argument("--chunk", type=int, default=64)
    parser.add_argument("--search-radius", type=int, default=3)
    parser.add_argument("--block-radius", type=int, default=1)
    parser.add_argument("--repeat", type=int, default=2)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2],
                        help="worker counts of the clusters to run on (default 1 2)")
    args = parser.parse_args()
    rng = np.random.default_rng(0)
    n, v, f = args.size, args.search_radius, args.block_radius
    x, _, _ = np.indices((n, n, n))
    volume = np.asfortranarray(np.where(x < n // 2, 60.0, 100.0) + 8 * rng.standard_normal((n, n, n)))
    routines = [("voldenoise", (v, f, 8.0)), ("voldenoise_local", (v, f, True))]
    print(f"volume {n}^3, chunks {args.chunk}^3, v={v}, f={f}; best of {args.repeat}")
    print(f"{'routine':18}{'in memory':>11}" + "".join(f"{f'{w} workers':>11}" for w in args.workers)
          + "".join(f"{f'{w}w / mem':>10}" for w in args.workers)
          + f"{f'ns/voxel ({args.workers[-1]}w)':>15}")
    eager = {name: best(lambda: getattr(voxbox, name)(volume, *a), args.repeat)
             for name, a in routines}
    lazy = {}
    for workers in args.workers:
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            for name, a in routines:
                def run():
                    # A graph of its own each time (a random name for the input, so
                    # new keys): a repeat must not find the last run's results.
                    with warnings.catch_warnings():
                        warnings.simplefilter("ignore", vd.ChunkingWarning)
                        graph = getattr(vd, name)(da.from_array(volume, chunks=args.chunk, name=False), *a)
                    return client.compute(graph).result()

                seconds, out = best(run, args.repeat)
                assert np.array_equal(out.view(np.uint64), eager[name][1].view(np.uint64)), name
                lazy[name, workers] = seconds
    for name, _ in routines:
        mem, times = eager[name][0], [lazy[name, w] for w in args.workers]
        print(f"{name:18}{mem:10.2f}s" + "".join(f"{t:10.2f}s" for t in times)
              + "".join(f"{t / mem:10.2f}" for t in times) + f"{times[-1] / n ** 3 * 1e9:15.0f}")


if __name__ == "__main__":
    main()
