"""The cost of planning a voxbox.dask denoiser run, against its chunk count.

    build/venv/bin/python bench/dask/bench_plan.py [--chunks 1000 8000 27000] [--chunk 32]

For each count n, a lazy volume of n chunks of chunk^3 voxels (nothing is
computed) is planned by voldenoise_local with the Rician switch (the widest
halo) and optimised as a scheduler receives it. Each count runs in a child
process of its own, so that its peak resident memory is its own. Prints the
seconds of both steps, the tasks and the peak memory, per chunk too. Not a
test: nothing is asserted.
"""

from __future__ import annotations

import argparse
import json
import subprocess
import sys

CHILD = """
import json, resource, sys, time
import dask, dask.array as da
import voxbox.dask as vd
side, chunk = int(sys.argv[1]), int(sys.argv[2])
x = da.zeros((side * chunk,) * 3, chunks=chunk)
start = time.perf_counter()
y = vd.voldenoise_local(x, 5, 1, True)
planned = time.perf_counter()
(optimised,) = dask.optimize(y)
tasks = len(optimised.__dask_graph__())
done = time.perf_counter()
print(json.dumps({"chunks": y.npartitions, "plan": planned - start, "optimise": done - planned,
                  "tasks": tasks, "peak_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}))
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--chunks", type=int, nargs="+", default=[1000, 8000, 27000],
                        help="chunk counts, each rounded to a cube")
    parser.add_argument("--chunk", type=int, default=32, help="chunk side in voxels")
    args = parser.parse_args()
    print(f"{'chunks':>7} | {'plan s':>7} | {'optimise s':>10} | {'tasks':>8} | {'peak MB':>8} | "
          f"{'ms/chunk':>8} | {'kB/chunk':>8}")
    for n in args.chunks:
        side = max(1, round(n ** (1 / 3)))
        run = subprocess.run([sys.executable, "-c", CHILD, str(side), str(args.chunk)],
                             capture_output=True, text=True, check=True)
        r = json.loads(run.stdout)
        per = 1000 * (r["plan"] + r["optimise"]) / r["chunks"]
        print(f"{r['chunks']:>7} | {r['plan']:7.2f} | {r['optimise']:10.2f} | {r['tasks']:>8} | "
              f"{r['peak_mb']:8.0f} | {per:8.2f} | {1024 * r['peak_mb'] / r['chunks']:8.1f}")


if __name__ == "__main__":
    main()
