"""Noise estimation on a real T1 head with Rician noise: voxbox.estimate_noise against scikit-image.

    build/venv/bin/python bench/mri/noise_bench.py [--crop X Y Z] [--levels 1 3 5 7 9] [--seed 2024]

Adds Rician noise of each level (percent of the head's maximum, fixed seed, as quality_bench.py
does) to the whole 181 x 217 x 181 head (or a central crop) and prints one table: the true sigma,
voxbox.estimate_noise's estimate with the Rician switch, its relative error and time, and, when
scikit-image and PyWavelets are installed, its estimate_sigma on the same volume (which models Gaussian noise).
A benchmark, not a test: nothing is asserted.
"""

import argparse
import datetime
import os
import sys
import time

import voxbox

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mri_data  # noqa: E402


def timed(run, *args, **kwargs):
    start = time.perf_counter()
    result = run(*args, **kwargs)
    return result, time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--crop", type=int, nargs=3, metavar=("X", "Y", "Z"),
                        help="a central crop instead of the whole head")
    parser.add_argument("--levels", type=float, nargs="+", default=[1, 3, 5, 7, 9],
                        help="noise levels in percent of the maximum (default 1 3 5 7 9)")
    parser.add_argument("--seed", type=int, default=2024, help="seed of the noise (default 2024)")
    options = parser.parse_args()
    try:
        import pywt  # noqa: F401  (scikit-image's estimate_sigma needs PyWavelets)
        from skimage.restoration import estimate_sigma
    except ImportError:
        estimate_sigma = None

    head = mri_data.load_head()
    peak = head.max()
    if options.crop:
        head = mri_data.central_crop(head, options.crop)
    print(f"T1 head ch2 (mricron-data), {'x'.join(map(str, head.shape))}, Rician noise; voxbox "
          f"{voxbox.__version__}; {datetime.date.today()}, {os.cpu_count()} cores, load average "
          f"{os.getloadavg()[0]:.1f} at start")
    print(f"{'level':>5} | {'true sigma':>10} | {'estimate':>8} | {'error':>7} | {'time s':>6} | "
          f"{'scikit-image':>12} | {'error':>7} | {'time s':>6}")
    for level in options.levels:
        sigma = level / 100 * peak
        noisy = mri_data.rician(head, sigma, [options.seed, int(round(level * 100))])
        estimate, seconds = timed(voxbox.estimate_noise, noisy, rician=True)
        line = f"{level:>4g}% | {sigma:10.3f} | {estimate:8.3f} | {(estimate - sigma) / sigma:+7.2%} | {seconds:6.2f}"
        if estimate_sigma is not None:
            theirs, seconds = timed(estimate_sigma, noisy)
            line += f" | {theirs:12.3f} | {(theirs - sigma) / sigma:+7.2%} | {seconds:6.2f}"
        print(line, flush=True)
    print(f"load average {os.getloadavg()[0]:.1f} at the end. error: (estimate - true) / true. "
          f"scikit-image: skimage.restoration.estimate_sigma (Gaussian model, wavelet detail, whole volume)"
          if estimate_sigma else "scikit-image or PyWavelets is not installed: no comparison")


if __name__ == "__main__":
    main()
