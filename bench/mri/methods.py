"""The denoisers compared on Rician (magnitude) data: ours, scikit-image's non-local means in the
usual forms for magnitude data, and a Gaussian filter. Each takes the noisy magnitude and the noise
level sigma (a method that needs no sigma ignores it) and returns its estimate of the clean volume,
bias correction included. Search window (2v+1)^3 and block (2f+1)^3 are the same for all.
"""

from collections import namedtuple

import numpy as np

import voxbox

SEARCH_RADIUS = 5
BLOCK_RADIUS = 1
# scikit-image's h = 0.8 sigma: the starting point its documentation gives for the fast mode.
H_FACTOR = 0.8

# kind: "ours", "peer" (scikit-image's non-local means) or "baseline"
Method = namedtuple("Method", "name kind run")


def nl_means(volume, sigma, h_factor):
    """scikit-image's fast non-local means, sigma known, h = h_factor sigma."""
    from skimage.restoration import denoise_nl_means
    return denoise_nl_means(volume, patch_size=2 * BLOCK_RADIUS + 1, patch_distance=SEARCH_RADIUS,
                            h=h_factor * sigma, sigma=sigma, fast_mode=True, channel_axis=None)


def nl_means_magnitude(noisy, sigma, h_factor):
    """On the magnitude; the first-order Rician bias removed: E[m]^2 ~ a^2 + sigma^2."""
    smoothed = nl_means(noisy, sigma, h_factor)
    return np.sqrt(np.maximum(smoothed * smoothed - sigma * sigma, 0))


def nl_means_squares(noisy, sigma, h_factor):
    """On the squared magnitude, whose noise level (it grows with the signal) scikit-image
    estimates; then the exact second-moment bias removed: E[m^2] = a^2 + 2 sigma^2."""
    from skimage.restoration import estimate_sigma
    squares = noisy * noisy
    smoothed = nl_means(squares, float(estimate_sigma(squares)), h_factor)
    return np.sqrt(np.maximum(smoothed - 2 * sigma * sigma, 0))


def gaussian(noisy, sigma):
    """The trivial baseline: a fixed Gaussian blur, no bias correction."""
    from scipy import ndimage
    return ndimage.gaussian_filter(noisy, 0.6)


def voldenoise(rician):
    return lambda noisy, sigma: voxbox.voldenoise(noisy, SEARCH_RADIUS, BLOCK_RADIUS, sigma, rician)


def voldenoise_local(noisy, sigma):
    return voxbox.voldenoise_local(noisy, SEARCH_RADIUS, BLOCK_RADIUS, True)


def methods(h_factor=H_FACTOR):
    """Every method, ours first."""
    return [
        Method("voldenoise, h = sigma, Rician on", "ours", voldenoise(True)),
        Method("voldenoise, h = sigma, Rician off", "ours", voldenoise(False)),
        Method("voldenoise_local, Rician on", "ours", voldenoise_local),
        Method(f"skimage on m, h = {h_factor:g} s, sqrt(m^2 - s^2)", "peer",
               lambda noisy, sigma: nl_means_magnitude(noisy, sigma, h_factor)),
        Method(f"skimage on m^2, h = {h_factor:g} est, sqrt(. - 2s^2)", "peer",
               lambda noisy, sigma: nl_means_squares(noisy, sigma, h_factor)),
        Method("Gaussian filter, 0.6 voxel", "baseline", gaussian),
    ]
