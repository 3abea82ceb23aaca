"""A real T1-weighted head, its head mask, Rician noise and the scores inside the head.

Shared by the MRI quality benchmark (quality_bench.py) and the brain demo (demo/brain_demo.py).
The volume is the 1 mm single-subject T1 template ch2 (181 x 217 x 181 voxels, values 0 .. 254)
of Debian's mricron-data, installed by `bash scripts/install.sh --data` (or `--bench`).
"""

import os

import numpy as np
from scipy import ndimage

T1_PATH = "/usr/share/mricron/templates/ch2.nii.gz"
# The same head with everything but the brain set to 0, on the same grid
BRAIN_PATH = "/usr/share/mricron/templates/ch2bet.nii.gz"


def _read(path):
    if not os.path.exists(path):
        raise SystemExit(f"{path} is missing: run `bash scripts/install.sh --data` (Debian's mricron-data)")
    import nibabel as nib
    return np.asanyarray(nib.load(path).dataobj)


def load_head(path=T1_PATH):
    """The T1 volume as a Fortran-ordered float64 array, in its own intensity scale.

    The scale matters: the denoisers leave centres whose local mean or variance is not
    above 1e-5 unfiltered, so data squeezed into [0, 1] would pass through almost untouched.
    """
    return np.asfortranarray(_read(path), dtype=np.float64)


def brain_mask(path=BRAIN_PATH):
    """The brain: the nonzero voxels of the skull-stripped copy of the head (Fortran order)."""
    return np.asfortranarray(_read(path) != 0)


def head_mask(clean):
    """Inside the head: clean above 10 % of its maximum, closed by two steps of the 6-connected
    element (dark sulci and thin gaps), then with its enclosed holes (ventricles) filled."""
    mask = ndimage.binary_closing(clean > 0.1 * clean.max(), iterations=2)
    return ndimage.binary_fill_holes(mask)


def background(clean, mask):
    """The air around the head: outside the mask and exactly 0 in the clean volume."""
    return ~mask & (clean == 0)


def central_crop(volume, shape):
    """The central block of the given shape (the whole extent along an axis shorter than asked)."""
    starts = [max((n - size) // 2, 0) for n, size in zip(volume.shape, shape)]
    return np.asfortranarray(volume[tuple(slice(s, s + size) for s, size in zip(starts, shape))])


def rician(clean, sigma, seed):
    """The magnitude of clean plus complex Gaussian noise of standard deviation sigma per part."""
    rng = np.random.default_rng(seed)
    real = clean + sigma * rng.standard_normal(clean.shape)
    imaginary = sigma * rng.standard_normal(clean.shape)
    return np.asfortranarray(np.sqrt(real * real + imaginary * imaginary))


def psnr(clean, result, mask, peak):
    """Peak signal-to-noise ratio in dB over the voxels of mask."""
    error = result[mask] - clean[mask]
    return 10 * np.log10(peak * peak / np.mean(error * error))


def ssim(clean, result, mask, peak):
    """Mean structural similarity over the voxels of mask (7^3 windows over the whole volume)."""
    from skimage.metrics import structural_similarity
    _, local = structural_similarity(clean, result, data_range=peak, full=True)
    return float(local[mask].mean())
