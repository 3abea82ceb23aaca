"""The denoisers compared on Rician (magnitude) data: ours, scikit-image's non-local means in the
usual forms for magnitude data, BM4D (the bm4d package), ITK's patch-based denoiser (through
SimpleITK) and a Gaussian filter. Each takes the noisy magnitude and the noise level sigma (a method
that needs no sigma ignores it) and returns its estimate of the clean volume, bias correction
included. Search window (2v+1)^3 and block (2f+1)^3 are the same for ours and scikit-image's; BM4D
and ITK keep their own patch and search schemes.
"""

from collections import namedtuple

import numpy as np

import voxbox

SEARCH_RADIUS = 5
BLOCK_RADIUS = 1
# scikit-image's h = 0.8 sigma: the starting point its documentation gives for the fast mode.
H_FACTOR = 0.8

# key: the name --methods takes; kind: "ours", "peer" or "baseline"; needs: the modules it imports
Method = namedtuple("Method", "key name kind needs run")


def without_rician_bias(estimate, sigma):
    """The first-order Rician bias removed from an average of magnitudes: E[m]^2 ~ a^2 + sigma^2."""
    return np.sqrt(np.maximum(estimate * estimate - sigma * sigma, 0))


def nl_means(volume, sigma, h_factor):
    """scikit-image's fast non-local means, sigma known, h = h_factor sigma."""
    from skimage.restoration import denoise_nl_means
    return denoise_nl_means(volume, patch_size=2 * BLOCK_RADIUS + 1, patch_distance=SEARCH_RADIUS,
                            h=h_factor * sigma, sigma=sigma, fast_mode=True, channel_axis=None)


def nl_means_magnitude(noisy, sigma, h_factor):
    """On the magnitude, then the first-order Rician bias removed."""
    return without_rician_bias(nl_means(noisy, sigma, h_factor), sigma)


def nl_means_squares(noisy, sigma, h_factor):
    """On the squared magnitude, whose noise level (it grows with the signal) scikit-image
    estimates; then the exact second-moment bias removed: E[m^2] = a^2 + 2 sigma^2."""
    from skimage.restoration import estimate_sigma
    squares = noisy * noisy
    smoothed = nl_means(squares, float(estimate_sigma(squares)), h_factor)
    return np.sqrt(np.maximum(smoothed - 2 * sigma * sigma, 0))


def bm4d_magnitude(noisy, sigma):
    """BM4D (default profile, both stages) on the magnitude with sigma known, then the first-order
    Rician bias removed.

    The package models additive Gaussian noise only: its documentation leaves Rician data to a
    legacy release outside the package, and it ships no variance-stabilising transform. On a
    48 x 48 x 16 central crop at 3 % the bias removal lifts it from 39.42 to 39.60 dB.
    """
    import bm4d
    return without_rician_bias(bm4d.bm4d(noisy, sigma), sigma)


# ITK's patch-based denoiser as a careful user would set it, chosen by PSNR on a 48 x 48 x 16
# central crop at 3 % / 7 % (noisy: 30.53 / 23.31 dB; voldenoise 38.55 dB at 3 %):
#   patch radius 1, 1 iteration, bandwidth estimated, bias removed: 31.47 / 23.83
#   patch radius 1, 5 iterations, bandwidth fixed at 2 sigma:     34.40 / 27.19
#   patch radius 1, 10 iterations, bandwidth fixed at 4 sigma:    28.84 / 19.88
#   patch radius 2, 3 iterations, bandwidth estimated:            34.00 / 26.88
#   patch radius 2, 5 iterations, bandwidth estimated, no model:  35.01 / 28.78, bias removed 35.05 / 28.91
#     Rician model, fidelity weight 0.1:                          34.58 / 27.79, bias removed 34.55 / 27.32
#     Rician model, fidelity weight 0.02, bias removed (kept):    34.97 / 28.60
# Radius 2 is the even radius its documentation prefers; the Rician model acts only with a fidelity
# weight above 0, and every weight tried costs a little. 5 iterations take about 2.3 ms a voxel on 2
# free cores, BM4D 0.3 ms: the reason for quality_bench.py's small crop.
ITK_PATCH_RADIUS = 2
ITK_ITERATIONS = 5
ITK_FIDELITY = 0.02


def itk_patch_based(noisy, sigma):
    """SimpleITK's PatchBasedDenoisingImageFilter: Rician noise model with sigma known, the kernel
    bandwidth estimated from the data, 200 patches sampled per voxel (its defaults); then the
    first-order Rician bias removed, since the fidelity term does not undo the averaging's bias."""
    import SimpleITK as sitk
    denoiser = sitk.PatchBasedDenoisingImageFilter()
    denoiser.SetPatchRadius(ITK_PATCH_RADIUS)  # in physical units: the head's voxels are 1 mm
    denoiser.SetNumberOfIterations(ITK_ITERATIONS)
    denoiser.SetKernelBandwidthEstimation(True)
    denoiser.SetNoiseModel(sitk.PatchBasedDenoisingImageFilter.RICIAN)
    denoiser.SetNoiseSigma(sigma)
    denoiser.SetNoiseModelFidelityWeight(ITK_FIDELITY)
    # SimpleITK's arrays run z, y, x: the transpose of a Fortran-ordered x, y, z volume, without a copy
    image = sitk.GetImageFromArray(noisy.T)
    try:
        smoothed = denoiser.Execute(image)
    except RuntimeError as e:
        # At low noise the estimation can fail ("probJointEntropy must be > 0.0"): the bandwidth
        # is then fixed at 2 sigma, the best fixed setting tried above.
        if "probJointEntropy" not in str(e):
            raise
        denoiser.SetKernelBandwidthEstimation(False)
        denoiser.SetKernelBandwidthSigma(2 * sigma)
        smoothed = denoiser.Execute(image)
    return without_rician_bias(sitk.GetArrayFromImage(smoothed).T, sigma)


def gaussian(noisy, sigma):
    """The trivial baseline: a fixed Gaussian blur, no bias correction."""
    from scipy import ndimage
    return ndimage.gaussian_filter(noisy, 0.6)


def voldenoise(rician):
    return lambda noisy, sigma: voxbox.voldenoise(noisy, SEARCH_RADIUS, BLOCK_RADIUS, sigma, rician)


def voldenoise_local(noisy, sigma):
    return voxbox.voldenoise_local(noisy, SEARCH_RADIUS, BLOCK_RADIUS, True)


def voldenoise_grouped(sigma_known):
    """The grouped second stage at its defaults on voldenoise's first pass (its default pilot), sigma
    given or estimated by voxbox.estimate_noise."""
    return lambda noisy, sigma: voxbox.voldenoise_grouped(noisy, sigma if sigma_known else None, True)


def methods(h_factor=H_FACTOR):
    """Every method, ours first."""
    return [
        Method("voldenoise", "voldenoise, h = sigma, Rician on", "ours", (), voldenoise(True)),
        Method("voldenoise_off", "voldenoise, h = sigma, Rician off", "ours", (), voldenoise(False)),
        Method("voldenoise_local", "voldenoise_local, Rician on", "ours", (), voldenoise_local),
        Method("grouped", "voldenoise_grouped, Rician on", "ours", (), voldenoise_grouped(True)),
        Method("grouped_est", "voldenoise_grouped, Rician on, s estimated", "ours", (), voldenoise_grouped(False)),
        Method("skimage_m", f"skimage on m, h = {h_factor:g} s, sqrt(m^2 - s^2)", "peer", ("skimage",),
               lambda noisy, sigma: nl_means_magnitude(noisy, sigma, h_factor)),
        Method("skimage_m2", f"skimage on m^2, h = {h_factor:g} est, sqrt(. - 2s^2)", "peer", ("skimage", "pywt"),
               lambda noisy, sigma: nl_means_squares(noisy, sigma, h_factor)),
        Method("bm4d", "BM4D on m, s known, sqrt(.^2 - s^2)", "peer", ("bm4d",), bm4d_magnitude),
        Method("itk", "ITK patch-based, Rician, sqrt(.^2 - s^2)", "peer", ("SimpleITK",), itk_patch_based),
        Method("gaussian", "Gaussian filter, 0.6 voxel", "baseline", ("scipy",), gaussian),
    ]
