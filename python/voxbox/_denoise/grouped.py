"""The grouped second stage: voldenoise_grouped on NumPy arrays."""

from __future__ import annotations

from typing import Callable, Optional

import numpy as np
from numpy.typing import ArrayLike

from .. import _core
from .._arguments import python_values, thread_count
from .masked import denoise_masked
from .noise import estimate_noise

# An empty array stands for an optional input left to its default, as [] in Octave.
_DEFAULT = np.empty((0, 0))


def grouped_values(volume, sigma, rician, pilot, block_size, step, search_radius, group_size) -> list:
    """The call's arguments in Octave's order, sigma estimated when not given."""
    if sigma is None:
        sigma = estimate_noise(volume, rician)
    return python_values("voldenoise_grouped", [
        volume, sigma, rician, _DEFAULT if pilot is None else pilot,
        block_size, step, search_radius, group_size])


def voldenoise_grouped(volume: ArrayLike, sigma: Optional[ArrayLike] = None, rician: ArrayLike = False, *,
                       pilot: Optional[ArrayLike] = None, block_size: ArrayLike = 4, step: ArrayLike = 3,
                       search_radius: ArrayLike = 5, group_size: ArrayLike = 32,
                       mask: Optional[ArrayLike] = None,
                       progress: Optional[Callable[[float], None]] = None,
                       threads: Optional[int] = None) -> np.ndarray:
    """Grouped second-stage denoising of a 3-D volume: similar blocks filtered together.

    Returns float64, Fortran order, of the volume's shape, whatever the
    volume's dtype: the routine computes in double, and the result holds its
    bits.

    Refines a first estimate of the clean volume, the pilot (by default
    :func:`voldenoise`'s). For every reference block of ``block_size``\\ :sup:`3`
    voxels (corners every ``step`` voxels, the last flush with the face), the
    ``group_size`` blocks of its search window of (2 ``search_radius`` + 1)\\ :sup:`3`
    block positions closest to it in the pilot (sum of squared differences;
    the reference first, ties to the lower corner) form a group. The group's
    noisy blocks are transformed (a 3-D DCT of each block, then a DCT across
    the group), each coefficient is scaled by the Wiener gain
    P^2 / (P^2 + sigma^2) of the pilot's coefficient P, and the group is
    transformed back. Each block returns to its place weighted by
    1 / (sigma^2 times the sum of the squared gains) times a Kaiser window;
    every voxel is the weighted mean of what reaches it.

    With ``rician`` on, the magnitudes are first taken to a domain where
    their noise is close to Gaussian of deviation 1 (a variance-stabilising
    transform tabulated from the Rice distribution), the pilot to the value
    its amplitude gives there on average, and the estimate is taken back by
    the exact unbiased inverse: no further bias correction is needed.

    Parameters
    ----------
    volume : array_like
        Real array nx x ny x nz (a 2-D array is one slice), fewer than 2^31
        elements.
    sigma : scalar, optional
        The noise's standard deviation (with ``rician``, of each of the two
        Gaussian parts of the magnitude), from 1e-100 to 1e100. None, the
        default, estimates it with :func:`estimate_noise` (same ``rician``)
        before any other check, whose refusals (``estimate_noise:tooSmall``,
        for one) then end the call.
    rician : bool, default False
        Magnitude (Rician) data: filter in the stabilised domain (above).
    pilot : array_like, optional
        The first estimate, of the volume's shape and finite wherever the
        volume is. None, the default: ``voldenoise(volume, 5, 1, sigma,
        rician)`` refined by this stage with a step one larger (at most
        ``block_size``) and three quarters of the group size, computed first.
    block_size : scalar, default 4
        b, truncated toward zero, 1 to 32; a volume shorter than b on an axis
        uses blocks of its extent there.
    step : scalar, default 3
        The reference blocks' step, truncated, 1 to ``block_size``.
    search_radius : scalar, default 5
        In block positions, truncated, 0 or more.
    group_size : scalar, default 32
        K, the blocks of a group with the reference, truncated, 1 to 64; a
        window with fewer positions makes smaller groups.
    mask : array_like, optional
        Denoise only where the mask is nonzero, as :func:`voldenoise`'s
        ``mask``: only the mask's bounding box and the voxels up to
        2 ``search_radius`` + ``block_size`` - 1 around it are read and
        filtered (and the default pilot computed only there and on
        voldenoise's halo around that); on the mask's voxels the result has
        the whole call's bits, every other voxel is the input's value.
    progress : callable, optional
        Called with the share of the work done (above 0, up to 1) about every
        50 ms while the call runs, and with 1.0 once when it completes, on
        the calling thread; the default pilot's pass is the first half. An
        exception it raises stops the call.
    threads : int, optional
        The most threads the call uses, the calling thread among them: a
        whole number from 1 to 1024. None, the default, uses as many as the
        CPUs this process may run on. The result does not depend on it.

    Returns
    -------
    numpy.ndarray
        The denoised volume, float64 of the volume's shape (Fortran order),
        the same bits on every run and any number of threads.

    Raises
    ------
    VoxboxError
        ``voldenoise_grouped:invalidVolume``,
        ``voldenoise_grouped:tooManyDimensions``,
        ``voldenoise_grouped:volumeTooLarge``,
        ``voldenoise_grouped:extentTooLarge``,
        ``voldenoise_grouped:invalidNoiseLevel``,
        ``voldenoise_grouped:invalidRicianSwitch``,
        ``voldenoise_grouped:invalidPilot`` (another shape, or not real),
        ``voldenoise_grouped:pilotNotFinite`` (nan or inf where the volume
        is finite), ``voldenoise_grouped:invalidBlockSize``,
        ``voldenoise_grouped:invalidStep``,
        ``voldenoise_grouped:invalidSearchRadius``,
        ``voldenoise_grouped:invalidGroupSize``,
        ``voldenoise_grouped:maskMismatch``,
        ``voldenoise_grouped:invalidThreads``.
    VoxboxMemoryError
        ``voldenoise_grouped:outOfMemory``.
    KeyboardInterrupt
        Ctrl-C stops the call within about 50 ms; nothing is returned.

    Notes
    -----
    Cost: about nx ny nz / step^3 groups, each a search of
    (2 search_radius + 1)^3 block comparisons in the pilot and the
    transforms of its blocks; with the default pilot, voldenoise's call
    besides. On up to ``threads`` threads (at most 16 slabs of reference
    rows at once), with the GIL released. Memory, besides the input and the
    result: the default pilot (one volume), with ``rician`` two volumes of
    transformed data and pilot, the slabs' sums and weights (at most four
    volumes; groups are filtered slab by slab), and per thread
    3 K b^3 doubles for the group.

    A nan or inf voxel spoils the groups it belongs to, and so the voxels up
    to about 2 (search_radius + block_size) away: replace such voxels first.

    Examples
    --------
    >>> import numpy as np, voxbox
    >>> rng = np.random.default_rng(0)
    >>> clean = np.full((24, 24, 12), 100.0)
    >>> noisy = clean + 5 * rng.standard_normal(clean.shape)
    >>> out = voxbox.voldenoise_grouped(noisy, sigma=5)
    >>> bool(np.abs(out - clean).mean() < np.abs(noisy - clean).mean() / 2)
    True
    """
    n = thread_count("voldenoise_grouped", threads)
    values = grouped_values(volume, sigma, rician, pilot, block_size, step, search_radius, group_size)
    if mask is not None:
        return denoise_masked("voldenoise_grouped", values, mask, progress, n)
    return _core.voldenoise_grouped(values, progress, threads=n)
