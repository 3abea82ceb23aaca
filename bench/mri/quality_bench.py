"""Denoising quality and time on a real T1 head with Rician noise: voxbox against scikit-image.

    build/venv/bin/python bench/mri/quality_bench.py [--crop X Y Z | --full] [--levels 1 3 5 7 9]
                                                     [--h-factor 0.8] [--plot PNG]

Adds Rician noise of each level (percent of the head's maximum, fixed seed) to a central crop of
the head (default 144 x 144 x 32, which takes in some air; --full: the whole 181 x 217 x 181 head,
about 8x the work), runs every method of methods.py once and prints one table: PSNR and SSIM
inside the head, the mean of the air around it (0 in the clean volume), the wall-clock and CPU
time of the call, and for our denoisers the faster scikit-image variant's times over ours. Writes
PSNR and SSIM against the noise level to build/bench/mri_quality.png. A benchmark, not a test:
nothing is asserted.
"""

import argparse
import datetime
import os
import sys
import time

import numpy as np

import voxbox

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mri_data  # noqa: E402
from methods import BLOCK_RADIUS, H_FACTOR, SEARCH_RADIUS, methods  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def timed(run, *args):
    """The result, the wall-clock seconds and the process's CPU seconds (every thread) of one call."""
    wall, cpu = time.perf_counter(), os.times()
    result = run(*args)
    after = os.times()
    return result, time.perf_counter() - wall, (after.user - cpu.user) + (after.system - cpu.system)


def row(level, name, scores, wall="", cpu="", ratio=""):
    return f"{level:>5} | {name:44s} | {scores[0]:6.2f} | {scores[1]:6.4f} | {scores[2]:6.2f} | " \
           f"{wall:>7} | {cpu:>7} | {ratio:>11}"


def plot(path, levels, table, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    styles = {"noisy": dict(color="0.5", linestyle=":", marker="x"), "ours": dict(linestyle="-", marker="o"),
              "peer": dict(linestyle="--", marker="s"), "baseline": dict(linestyle="-.", marker="^")}
    figure, axes = plt.subplots(1, 2, figsize=(13, 5.2))
    for name, (kind, scores) in table.items():
        for axis, column in zip(axes, (0, 1)):
            axis.plot(levels, [s[column] for s in scores], label=name, **styles[kind])
    for axis, label in zip(axes, ("PSNR inside the head (dB)", "SSIM inside the head")):
        axis.set_xlabel("Rician noise level (% of the maximum)")
        axis.set_ylabel(label)
        axis.set_xticks(levels)
        axis.grid(alpha=0.3)
    axes[0].legend(fontsize=8)
    figure.suptitle(title)
    figure.tight_layout()
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    figure.savefig(path, dpi=100)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    size = parser.add_mutually_exclusive_group()
    size.add_argument("--crop", type=int, nargs=3, default=[144, 144, 32], metavar=("X", "Y", "Z"),
                      help="extents of the central crop (default 144 144 32: some air around the head)")
    size.add_argument("--full", action="store_true", help="the whole head instead of a crop")
    parser.add_argument("--levels", type=float, nargs="+", default=[1, 3, 5, 7, 9],
                        help="noise levels in percent of the maximum (default 1 3 5 7 9)")
    parser.add_argument("--seed", type=int, default=2024, help="seed of the noise (default 2024)")
    parser.add_argument("--h-factor", type=float, default=H_FACTOR,
                        help=f"scikit-image's h over its sigma (default {H_FACTOR:g})")
    parser.add_argument("--plot", default=os.path.join(ROOT, "build", "bench", "mri_quality.png"))
    options = parser.parse_args()

    head = mri_data.load_head()
    peak = head.max()
    mask = mri_data.head_mask(head)
    air = mri_data.background(head, mask)
    if not options.full:
        head, mask, air = (mri_data.central_crop(a, options.crop) for a in (head, mask, air))
    extent = "x".join(map(str, head.shape))
    print(f"T1 head ch2 (mricron-data), {extent} {'whole' if options.full else 'central crop'}, "
          f"{mask.sum()} voxels inside the head, {air.sum()} of air; voxbox {voxbox.__version__}")
    print(f"{datetime.date.today()}, {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at start; "
          f"search window {2 * SEARCH_RADIUS + 1}^3, block {2 * BLOCK_RADIUS + 1}^3")
    print(f"{'noise':>5} | {'method':44s} | {'PSNR':>6} | {'SSIM':>6} | {'air':>6} | {'time s':>7} | "
          f"{'cpu s':>7} | {'sk/this':>11}")

    table = {"noisy input": ("noisy", [])}
    compared = methods(options.h_factor)
    table.update({m.name: (m.kind, []) for m in compared})
    for level in options.levels:
        sigma = level / 100 * peak
        noisy = mri_data.rician(head, sigma, [options.seed, int(round(level * 100))])

        def scores(volume):
            return (mri_data.psnr(head, volume, mask, peak), mri_data.ssim(head, volume, mask, peak),
                    float(volume[air].mean()) if air.any() else float("nan"))

        table["noisy input"][1].append(scores(noisy))
        print(row(f"{level:g}%", "noisy input", table["noisy input"][1][-1]))
        runs = [(m,) + timed(m.run, noisy, sigma) for m in compared]
        peer = min((wall, cpu) for m, _, wall, cpu in runs if m.kind == "peer")
        for method, result, wall, cpu in runs:
            table[method.name][1].append(scores(result))
            ratio = f"{peer[0] / wall:.1f} / {peer[1] / cpu:.1f}" if method.kind == "ours" else ""
            print(row("", method.name, table[method.name][1][-1], f"{wall:.2f}", f"{cpu:.2f}", ratio), flush=True)

    print(f"load average {os.getloadavg()[0]:.1f} at the end. m: the noisy magnitude, s: its sigma, est: "
          f"scikit-image's estimate of the noise of m^2. air: mean outside the head where the clean volume is 0. "
          f"sk/this: the faster scikit-image variant's time over ours, wall clock / CPU (all threads).")
    plot(options.plot, options.levels, table,
         f"Denoising a T1 head ({extent}{'' if options.full else ' central crop'}) with Rician noise")
    print(f"plot: {options.plot}")


if __name__ == "__main__":
    main()
