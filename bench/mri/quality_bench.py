"""Denoising quality and time on a real T1 head with Rician noise: voxbox against its peers.

    build/venv/bin/python bench/mri/quality_bench.py [--crop X Y Z | --full] [--levels 1 3 5 7 9]
                                                     [--methods KEY ...] [--h-factor 0.8]
                                                     [--table TXT] [--plot PNG]

Adds Rician noise of each level (percent of the head's maximum, fixed seed) to a central crop of
the head and runs every method of methods.py (or those --methods names) once on the same crop:
ours, scikit-image's non-local means, BM4D, ITK's patch-based denoiser and a Gaussian filter. Prints
one table: PSNR and SSIM inside the head, the mean of the air around it (0 in the clean volume), the
wall-clock and CPU time of the call, and for our denoisers the time of the level's best peer (highest
PSNR) over ours. --table also writes that report to a file (the format
docs/benchmarks/plot_mri_quality.py reads). Writes PSNR and SSIM against the noise level to
build/bench/mri_quality.png. A benchmark, not a test: nothing is asserted.

The default crop, 181 x 24 x 12, is a bar through the middle of the head from air to air (52 128
voxels, 3 034 of them air): ITK's denoiser takes about 2.3 ms a voxel and BM4D 0.3 ms (wall clock,
2 free cores), so the 5 levels of every method take about 12 minutes on 2 free cores, most of it
ITK's. --full (the whole 181 x 217 x 181 head) would keep ITK busy for about 4.5 hours a level and
BM4D for 40 minutes: leave them out with --methods.
"""

import argparse
import datetime
import importlib.util
import os
import sys
import time

import numpy as np

import voxbox

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mri_data  # noqa: E402
from methods import BLOCK_RADIUS, H_FACTOR, SEARCH_RADIUS, methods  # noqa: E402

DEFAULT_CROP = [181, 24, 12]

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def timed(run, *args):
    """The result, the wall-clock seconds and the process's CPU seconds (every thread) of one call."""
    wall, cpu = time.perf_counter(), time.process_time()
    result = run(*args)
    return result, time.perf_counter() - wall, time.process_time() - cpu


def times(theirs, ours):
    """theirs / ours to one decimal, or none from 100 on (the column's width); "-" when ours took
    no measurable time."""
    if ours == 0:
        return "-"
    return f"{theirs / ours:.1f}" if theirs < 100 * ours else f"{theirs / ours:.0f}"


def write_text(path, text):
    """The file whole or not at all: written beside it, then renamed over it."""
    partial = path + ".partial"
    with open(partial, "w") as out:
        out.write(text)
    os.replace(partial, path)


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
    size.add_argument("--crop", type=int, nargs=3, default=DEFAULT_CROP, metavar=("X", "Y", "Z"),
                      help=f"extents of the central crop (default {' '.join(map(str, DEFAULT_CROP))}: from air to air)")
    size.add_argument("--full", action="store_true", help="the whole head instead of a crop")
    parser.add_argument("--levels", type=float, nargs="+", default=[1, 3, 5, 7, 9],
                        help="noise levels in percent of the maximum (default 1 3 5 7 9)")
    parser.add_argument("--seed", type=int, default=2024, help="seed of the noise (default 2024)")
    keys = [m.key for m in methods()]
    parser.add_argument("--methods", nargs="+", choices=keys, default=keys, metavar="KEY",
                        help=f"the methods to run (default all: {' '.join(keys)})")
    parser.add_argument("--h-factor", type=float, default=H_FACTOR,
                        help=f"scikit-image's h over its sigma (default {H_FACTOR:g})")
    parser.add_argument("--table", help="also write the report to this text file")
    parser.add_argument("--plot", default=os.path.join(ROOT, "build", "bench", "mri_quality.png"))
    options = parser.parse_args()

    compared = [m for m in methods(options.h_factor) if m.key in options.methods]
    for method in compared:
        missing = [module for module in method.needs if importlib.util.find_spec(module) is None]
        if missing:
            parser.error(f"{method.key} needs {', '.join(missing)}, not installed (the bench dependency group); "
                         f"leave it out with --methods")
    if options.table and not os.path.isdir(os.path.dirname(os.path.abspath(options.table))):
        parser.error(f"--table: the folder of {options.table} does not exist")

    head = mri_data.load_head()
    peak = head.max()
    mask = mri_data.head_mask(head)
    air = mri_data.background(head, mask)
    if not options.full:
        head, mask, air = (mri_data.central_crop(a, options.crop) for a in (head, mask, air))
    extent = "x".join(map(str, head.shape))
    report = []

    def say(line):
        print(line, flush=True)
        report.append(line)

    say(f"T1 head ch2 (mricron-data), {extent} {'whole' if options.full else 'central crop'}, "
        f"{mask.sum()} voxels inside the head, {air.sum()} of air; voxbox {voxbox.__version__}")
    say(f"{datetime.date.today()}, {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at start; "
        f"search window {2 * SEARCH_RADIUS + 1}^3, block {2 * BLOCK_RADIUS + 1}^3")
    say(f"{'noise':>5} | {'method':44s} | {'PSNR':>6} | {'SSIM':>6} | {'air':>6} | {'time s':>7} | "
        f"{'cpu s':>7} | {'best/this':>11}")

    table = {"noisy input": ("noisy", [])}
    table.update({m.name: (m.kind, []) for m in compared})
    for level in options.levels:
        sigma = level / 100 * peak
        noisy = mri_data.rician(head, sigma, [options.seed, int(round(level * 100))])

        def scores(volume):
            return (mri_data.psnr(head, volume, mask, peak), mri_data.ssim(head, volume, mask, peak),
                    float(volume[air].mean()) if air.any() else float("nan"))

        table["noisy input"][1].append(scores(noisy))
        say(row(f"{level:g}%", "noisy input", table["noisy input"][1][-1]))
        runs, failed = [], []
        for method in compared:
            try:
                result, wall, cpu = timed(method.run, noisy, sigma)
            except Exception as e:  # a peer that gives up at this level: said, not scored
                failed.append((method, f"{type(e).__name__}: {' '.join(str(e).split())[-80:]}"))
                continue
            runs.append((method, scores(result), wall, cpu))
        # the peer of the highest PSNR at this level: (PSNR, wall, cpu)
        best = max(((score[0], wall, cpu) for m, score, wall, cpu in runs if m.kind == "peer"), default=None)
        for method, score, wall, cpu in runs:
            table[method.name][1].append(score)
            ratio = f"{times(best[1], wall)} / {times(best[2], cpu)}" if best and method.kind == "ours" else ""
            say(row("", method.name, score, f"{wall:.2f}", f"{cpu:.2f}", ratio))
        for method, reason in failed:
            table[method.name][1].append((float("nan"),) * 3)
            say(f"{'':>5} | {method.name:44s} | failed: {reason}")

    say(f"load average {os.getloadavg()[0]:.1f} at the end. m: the noisy magnitude, s: its sigma, est: "
        f"scikit-image's estimate of the noise of m^2. air: mean outside the head where the clean volume is 0. "
        f"best/this: the time of the level's best peer (highest PSNR) over ours, wall clock / CPU (all threads).")
    if options.table:
        write_text(options.table, "\n".join(report) + "\n")
        print(f"table: {options.table}")
    plot(options.plot, options.levels, table,
         f"Denoising a T1 head ({extent}{'' if options.full else ' central crop'}) with Rician noise")
    print(f"plot: {options.plot}")

if __name__ == "__main__":
    main()
