"""Masked against whole-volume denoising on the real T1 head: time and bit-equality.

    build/venv/bin/python bench/mri/mask_bench.py [--level 5] [--repeat 3] [--seed 2024]

Adds Rician noise (percent of the head's maximum, fixed seed, as quality_bench.py does) to the
whole 181 x 217 x 181 head and runs voldenoise (h = sigma) and voldenoise_local, Rician switch on,
once on the whole volume and once per mask: the head (mri_data.head_mask, the voxels the quality
benchmark scores) and the brain (the nonzero voxels of mricron-data's skull-stripped ch2bet, on the
same grid). Prints, per routine and mask, the best wall-clock time of --repeat calls whole and
masked, their ratio, the mask's share of the volume's voxels and its bounding box's share, and
whether the masked result has the whole call's bits on every voxel of the mask (and the input's
outside it). Exits with status 1 if any does not. About 3 minutes with --repeat 3 on 2 free cores.
"""

import argparse
import datetime
import os
import sys
import time

import numpy as np
from scipy import ndimage

import voxbox

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mri_data  # noqa: E402
from methods import BLOCK_RADIUS, SEARCH_RADIUS  # noqa: E402


def best_of(repeat, run):
    """The last call's result and the shortest wall-clock time of `repeat` calls."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
    return result, min(times)


def box_share(mask):
    """The share of the volume's voxels inside the bounding box of the mask's nonzero voxels."""
    box = ndimage.find_objects(mask.astype(np.uint8))[0]
    return np.prod([s.stop - s.start for s in box]) / mask.size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--level", type=float, default=5, help="noise level in percent of the maximum (default 5)")
    parser.add_argument("--repeat", type=int, default=3, help="calls timed per row, the best kept (default 3)")
    parser.add_argument("--seed", type=int, default=2024, help="seed of the noise (default 2024)")
    options = parser.parse_args()
    if options.repeat < 1:
        parser.error("--repeat must be 1 or more")

    head = mri_data.load_head()
    sigma = options.level / 100 * head.max()
    noisy = mri_data.rician(head, sigma, [options.seed, int(round(options.level * 100))])
    masks = {"head": mri_data.head_mask(head), "brain": mri_data.brain_mask()}
    routines = {
        "voldenoise": lambda **mask: voxbox.voldenoise(noisy, SEARCH_RADIUS, BLOCK_RADIUS, sigma, True, **mask),
        "voldenoise_local": lambda **mask: voxbox.voldenoise_local(noisy, SEARCH_RADIUS, BLOCK_RADIUS, True, **mask),
    }
    print(f"T1 head ch2 (mricron-data), {'x'.join(map(str, head.shape))} whole, Rician noise "
          f"{options.level:g} %, Rician switch on; voxbox {voxbox.__version__}; {datetime.date.today()}, "
          f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at start; best of {options.repeat}")
    print(f"{'routine':16s} | {'mask':5s} | {'whole s':>7} | {'masked s':>8} | {'speed-up':>8} | "
          f"{'mask %':>6} | {'box %':>6} | equal")
    unequal = []
    for name, run in routines.items():
        whole, whole_s = best_of(options.repeat, run)
        for label, mask in masks.items():
            masked, masked_s = best_of(options.repeat, lambda: run(mask=mask))
            equal = np.array_equal(masked[mask], whole[mask]) and np.array_equal(masked[~mask], noisy[~mask])
            if not equal:
                unequal.append(f"{name} with the {label} mask")
            print(f"{name:16s} | {label:5s} | {whole_s:7.2f} | {masked_s:8.2f} | {whole_s / masked_s:7.2f}x | "
                  f"{mask.mean():6.1%} | {box_share(mask):6.1%} | {'yes' if equal else 'NO'}", flush=True)
    print(f"load average {os.getloadavg()[0]:.1f} at the end. speed-up: whole s / masked s. mask %: the mask's "
          f"share of the volume's voxels; box %: its bounding box's share. equal: the masked call's bits are the "
          f"whole call's on the mask and the input's elsewhere.")
    if unequal:
        raise SystemExit(f"masked results differ from the whole call: {', '.join(unequal)}")


if __name__ == "__main__":
    main()
