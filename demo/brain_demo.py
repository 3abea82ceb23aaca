"""Both denoisers on a real brain: a T1-weighted head with Rician noise, one figure per denoiser.

    python demo/brain_demo.py OUTDIR [--level 5]

Adds Rician noise of 5 % of the maximum (fixed seed) to the whole 181 x 217 x 181 T1 head ch2 of
Debian's mricron-data (`bash scripts/install.sh --data`), denoises it with voldenoise (h = sigma,
Rician switch on) and voldenoise_local (no noise level, switch on), prints the PSNR inside the
head, the mean of the air around it and the time of each call, and writes
brain_voldenoise.png and brain_voldenoise_local.png into OUTDIR: one axial slice, whole and
enlarged, as clean | noisy | denoised | residual (noisy - denoised). Anatomy in the residual is
signal the denoiser removed; pure noise there is what it should remove.
"""

import argparse
import os
import sys
import time

import numpy as np

import voxbox

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "bench", "mri"))
import mri_data  # noqa: E402

SLICE = 85                                # axial, 14 mm above the origin: ventricles and much cortex
ZOOM = (slice(20, 100), slice(125, 205))  # left frontal lobe: folded cortex, white matter, a ventricle


def show_row(axes, panels, grey, residual_range):
    """One row of panels: images on the fixed grey scale, the residual on its own signed scale."""
    for axis, (title, image, is_residual) in zip(axes, panels):
        # axis 0 runs right, axis 1 anterior: transpose and put the origin low for anterior at the top
        if is_residual:
            shown = axis.imshow(image.T, origin="lower", cmap="RdBu_r", vmin=-residual_range,
                                vmax=residual_range, interpolation="nearest")
        else:
            shown = axis.imshow(image.T, origin="lower", cmap="gray", vmin=0, vmax=grey,
                                interpolation="nearest")
        axis.set_title(title, fontsize=10)
        axis.set_xticks([])
        axis.set_yticks([])
    return shown


def figure(path, method, clean, noisy, denoised, scores, seconds, sigma, level):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    grey = np.percentile(clean[clean > 0], 99.5)
    residual = noisy - denoised
    panels = [("clean T1 (ch2)", clean, False),
              (f"noisy: Rician {level:g} % (sigma {sigma:.1f})\nPSNR {scores['noisy']:.2f} dB", noisy, False),
              (f"{method}\nPSNR {scores['denoised']:.2f} dB, {seconds:.1f} s", denoised, False),
              ("residual: noisy - denoised\n(scale \u00b13 sigma)", residual, True)]
    fig, axes = plt.subplots(2, 4, figsize=(16, 9.6), layout="constrained",
                             gridspec_kw={"height_ratios": [clean.shape[1], clean.shape[0]]})
    show_row(axes[0], [(t, v[:, :, SLICE], r) for t, v, r in panels], grey, 3 * sigma)
    shown = show_row(axes[1], [("enlarged: the gold box", v[ZOOM[0], ZOOM[1], SLICE], r) for _, v, r in panels],
                     grey, 3 * sigma)
    for axis in axes[0]:
        x, y = ZOOM[0].start, ZOOM[1].start
        axis.add_patch(plt.Rectangle((x, y), ZOOM[0].stop - x, ZOOM[1].stop - y, fill=False, color="gold", lw=1.5))
    fig.colorbar(shown, ax=axes[:, 3], shrink=0.5, label="noisy - denoised")
    fig.suptitle(f"{method.split(',')[0]} on a T1-weighted head (181x217x181, 1 mm), axial slice {SLICE}. "
                 f"PSNR inside the head; grey 0 .. {grey:.0f} in every image", fontsize=12)
    fig.savefig(path, dpi=90)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir")
    parser.add_argument("--level", type=float, default=5, help="noise level in percent of the maximum (default 5)")
    options = parser.parse_args()
    os.makedirs(options.outdir, exist_ok=True)

    clean = mri_data.load_head()
    peak = clean.max()
    mask = mri_data.head_mask(clean)
    air = mri_data.background(clean, mask)
    sigma = options.level / 100 * peak
    noisy = mri_data.rician(clean, sigma, seed=[2024, int(round(options.level * 100))])
    noisy_psnr = mri_data.psnr(clean, noisy, mask, peak)
    print(f"T1 head ch2 (mricron-data) {'x'.join(map(str, clean.shape))}, Rician noise {options.level:g} % "
          f"(sigma {sigma:.2f}): PSNR inside the head {noisy_psnr:.2f} dB, air mean {noisy[air].mean():.2f} (clean 0)")

    runs = [("voldenoise", "voldenoise, h = sigma, Rician on",
             lambda: voxbox.voldenoise(noisy, 5, 1, sigma, True)),
            ("voldenoise_local", "voldenoise_local (no sigma), Rician on",
             lambda: voxbox.voldenoise_local(noisy, 5, 1, True))]
    for name, method, run in runs:
        start = time.perf_counter()
        denoised = run()
        seconds = time.perf_counter() - start
        scores = {"noisy": noisy_psnr, "denoised": mri_data.psnr(clean, denoised, mask, peak)}
        path = os.path.join(options.outdir, f"brain_{name}.png")
        figure(path, method, clean, noisy, denoised, scores, seconds, sigma, options.level)
        print(f"  {method}: PSNR {scores['denoised']:.2f} dB, air mean {denoised[air].mean():.2f}, "
              f"{seconds:.1f} s (V = 5, F = 1)")
        print(f"  figure: {path} (clean | noisy | denoised | residual; whole slice and enlarged)")


if __name__ == "__main__":
    main()
