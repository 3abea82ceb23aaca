"""Estimating the noise level of a volume: estimate_noise."""

from __future__ import annotations

import math

import numpy as np
from numpy.typing import ArrayLike

from .._arguments import is_bool, missing
from .._errors import memory_refused, table_error

_MAD_TO_SIGMA = 1 / 0.6744897501960817  # the median of |N(0, 1)| is 0.6745
_RAYLEIGH_MEDIAN = np.sqrt(2 * np.log(2))  # the median of a Rayleigh variable of scale 1
_RAYLEIGH_MEAN = np.sqrt(np.pi / 2)
_RAYLEIGH_STD = np.sqrt(2 - np.pi / 2)
_LEAST_EXTENT = 9  # along an axis the estimate uses
_SMOOTH = 3.0  # a voxel is smooth when its curvature is below 3 times what noise alone gives on average
_HIGH_SNR = 5.0  # local mean over sigma above which Rician noise is Gaussian within 1 %
_MOST_ROUNDS = 50


def _checked(volume: ArrayLike, rician) -> tuple[np.ndarray, bool]:
    if volume is None:
        raise missing("estimate_noise", "volume")
    try:
        x = np.asarray(volume)
    except Exception:
        raise table_error("estimate_noise", "invalidVolume") from None
    if x.dtype.kind not in "biuf" or x.ndim not in (2, 3) or x.size == 0:
        raise table_error("estimate_noise", "invalidVolume")
    if sum(n >= _LEAST_EXTENT for n in x.shape) < 2:
        raise table_error("estimate_noise", "tooSmall")
    with np.errstate(over="ignore"):  # a wider float beyond double's range: refused below
        values = x.astype(np.float64, copy=False)
    if not np.isfinite(values).all():
        raise table_error("estimate_noise", "outOfRange" if np.isfinite(x).all() else "nonFinite")
    if not is_bool(rician) or np.ndim(rician) != 0:
        raise table_error("estimate_noise", "invalidRicianSwitch")
    if rician and (values < 0).any():
        raise table_error("estimate_noise", "negativeMagnitude")
    return values, bool(rician)


def _scaled(x: np.ndarray, peak: float) -> tuple[np.ndarray, int]:
    """x times the power of two 2^-e that brings its largest magnitude, peak, into [0.5, 1), and
    e. Every step of the estimate scales with the volume, and exactly so by a power of two: the
    scaled volume's estimate times 2^e has the bits of the volume's own, without its squares
    overflowing at the top of double's range or underflowing at the bottom."""
    _, e = math.frexp(peak)
    return np.ldexp(x, -e), e


def _maps(x: np.ndarray):
    """Over the interior (4 voxels in from each edge along every axis of 9 voxels or more): the
    normalised residual, the 3-per-axis local mean, its curvature at a distance of 3 voxels
    (squared, summed over the axes) and the mean curvature noise alone gives per unit of sigma^2.
    """
    axes = [a for a, n in enumerate(x.shape) if n >= _LEAST_EXTENT]
    k = len(axes)

    def part(array, trim, a=None, shift=0):
        # array cut `trim` voxels in from both edges of every used axis, moved by `shift` along a.
        index = [slice(None)] * x.ndim
        for b in axes:
            move = shift if b == a else 0
            index[b] = slice(trim + move, array.shape[b] - trim + move)
        return array[tuple(index)]

    neighbours = sum(part(x, 4, a, s) for a in axes for s in (-1, 1))
    residual = (part(x, 4) - neighbours / (2 * k)) / np.sqrt(1 + 1 / (2 * k))
    local = x
    for a in axes:  # the 3-per-axis box mean, separable
        local = sum(_along(local, a, lo, local.shape[a] - 2 + lo) for lo in range(3))
    local /= 3 ** k
    centre = part(local, 3)
    # Boxes 3 voxels apart share no voxel with the residual's stencil, and the centre box weighs
    # the stencil's voxels so that they cancel: for Gaussian noise curvature and residual are
    # independent, and choosing voxels by curvature does not bias the residual's spread.
    around = [part(local, 3, a, s) for a in axes for s in (-3, 3)]
    curvature = sum((around[2 * i] + around[2 * i + 1] - 2 * centre) ** 2 for i in range(k))
    return residual, centre, np.maximum.reduce([centre] + around), curvature, 6 * k / 3 ** k, k


def _along(array: np.ndarray, axis: int, lo: int, hi: int) -> np.ndarray:
    index = [slice(None)] * array.ndim
    index[axis] = slice(lo, hi)
    return array[tuple(index)]


def _mad_sigma(residual: np.ndarray) -> float:
    return float(np.median(np.abs(residual))) * _MAD_TO_SIGMA if residual.size else 0.0


def _smooth_sigma(residual, curvature, noise_curvature, keep=None) -> float:
    """The spread of the residual over the voxels (of keep) whose curvature noise alone explains."""
    sigma = _mad_sigma(residual if keep is None else residual[keep])
    for _ in range(2):
        smooth = curvature <= _SMOOTH * noise_curvature * sigma * sigma
        if keep is not None:
            smooth &= keep
        if not smooth.any():
            break
        sigma = _mad_sigma(residual[smooth])
    return sigma


def _air_sigma(magnitude, brightest_near, start, k):
    """Sigma from the air (no signal: Rayleigh magnitude), or None when there is too little of it.

    The air is where the local mean stays within 4 of its standard deviations of the Rayleigh
    mean; from a start above sigma, the set and sigma shrink together to their fixed point."""
    most = _RAYLEIGH_MEAN + 4 * _RAYLEIGH_STD / np.sqrt(3 ** k)
    sigma, air = start, None
    for _ in range(_MOST_ROUNDS):
        new = brightest_near <= most * sigma
        if air is not None and np.array_equal(new, air):
            break
        air = new
        if air.sum() < max(1000, air.size // 20):
            return None
        sigma = float(np.median(magnitude[air])) / _RAYLEIGH_MEDIAN
    return sigma


def estimate_noise(volume: ArrayLike, rician: ArrayLike = False) -> float:
    """The standard deviation of the noise of a 2-D or 3-D volume.

    Returns a Python float, computed in double whatever the volume's dtype.

    Measures the noise where the signal is smooth, so that edges and anatomy
    count as little as possible: for Gaussian noise from the voxels'
    differences from their neighbours, for magnitude (Rician) data from the
    air around the object when there is enough of it.

    Parameters
    ----------
    volume : array_like
        Real numeric array nx x ny (x nz), finite, with at least 9 voxels
        along at least two axes; converted to float64 (a wider float's
        values must lie within double's range). The noise is taken to be the
        same everywhere and independent from voxel to voxel.
    rician : bool, default False
        Magnitude data (MR magnitude images): the result is the standard
        deviation of the complex Gaussian noise per real and imaginary part,
        the ``sigma`` the denoisers take with their Rician switch on. A bool
        (Python's or NumPy's); a number is refused.

    Returns
    -------
    float
        The estimated noise standard deviation, in the volume's units:
        exactly 0 for a constant volume; for a noise-free linear ramp 0 or
        its rounding error (below 1e-15 times its largest magnitude). Finite
        over the whole range of double (the volume is scaled by a power of
        two first, which changes no bit), and inf only for noise beyond the
        largest double. The same bits on every run and for any memory layout
        of the volume.

    Raises
    ------
    TypeError
        volume given as None.
    VoxboxError
        ``estimate_noise:invalidVolume`` (complex, text, objects, empty, not
        2-D or 3-D), ``estimate_noise:tooSmall``,
        ``estimate_noise:nonFinite`` (NaN or infinite voxels),
        ``estimate_noise:outOfRange`` (a wider float's values beyond
        double's range), ``estimate_noise:invalidRicianSwitch`` (not a
        bool), ``estimate_noise:negativeMagnitude`` (negative voxels with
        the Rician switch on).
    VoxboxMemoryError
        ``estimate_noise:outOfMemory``.

    Notes
    -----
    Only the axes of 9 voxels or more are used (k of them), and only the
    voxels 4 or more in from their edges. The residual of a voxel is its
    difference from the mean of its 2k neighbours along those axes, divided
    by sqrt(1 + 1/(2k)): independent Gaussian noise of standard deviation
    sigma gives residuals of standard deviation sigma, and a signal that is
    linear around the voxel gives none. The estimate is the median absolute
    residual over 0.6745, robust to the few large residuals of edges, taken
    over the smooth voxels: those where the curvature of the local mean (the
    mean over 3 voxels per axis), measured between boxes 3 voxels apart and
    squared and summed over the axes, is below 3 times what noise alone
    gives on average. Those boxes share no voxel with the residual's
    stencil, or weigh it so that it cancels, so for Gaussian noise the
    choice does not bias the residual's spread. The smooth set is chosen
    twice, from the estimate over all voxels and then from its own.

    With the Rician switch the residual estimate is refined twice over the
    bright voxels, whose local mean is at least 5 sigma: there the spread
    of Rician noise is the Gaussian one within 1 %. Then the air is sought,
    where there is no signal and the magnitude is Rayleigh distributed:
    voxels whose local mean, and those of the 2k boxes 3 voxels away, are
    below the Rayleigh mean plus 4 of its standard deviations,
    sigma (1.2533 + 4 * 0.6551 / sqrt(3^k)); from twice the bright voxels'
    estimate, set and sigma shrink together to their fixed point, sigma
    being the air's median magnitude over sqrt(2 ln 2) = 1.1774 (the
    Rayleigh median; robust to object voxels at the air's edge). The air's
    estimate is the result when there is enough air (at least 1000 voxels
    and a twentieth of those used) and it exceeds the bright voxels' by at
    most 10 % (more means dark tissue was taken for air); otherwise the
    bright voxels' estimate is, without any correction for low SNR, so it
    is biased low on volumes that hold neither air nor bright signal.

    Fine anatomical texture counts as noise in the residual estimate (some
    4 % at noise of 1 % of the maximum on a real T1 head), not in the
    air's, which is why the air is preferred for magnitude data. Cost: a few
    passes over the volume and some ten volumes of memory; about 2 s for
    181 x 217 x 181 voxels.

    Examples
    --------
    >>> import numpy as np
    >>> import voxbox
    >>> rng = np.random.default_rng(0)
    >>> axes = [np.linspace(0, 1, n) for n in (64, 64, 32)]
    >>> x, y, z = np.meshgrid(*axes, indexing="ij")
    >>> volume = 100 + 50 * x * y + 20 * z + 4 * rng.standard_normal(x.shape)
    >>> round(voxbox.estimate_noise(volume), 1)
    4.0
    """
    with memory_refused("estimate_noise"):
        x, rician = _checked(volume, rician)
        lo, hi = float(x.min()), float(x.max())
        if lo == hi:  # no noise: exactly 0, where the arithmetic below would round
            return 0.0
        x, e = _scaled(x, max(hi, -lo))
        sigma = _estimate(x, rician)
    try:
        return math.ldexp(sigma, e)
    except OverflowError:  # noise beyond the largest double
        return math.inf


def _estimate(x: np.ndarray, rician: bool) -> float:
    residual, local, brightest_near, curvature, noise_curvature, k = _maps(x)
    sigma = _smooth_sigma(residual, curvature, noise_curvature)
    if not rician:
        return sigma
    for _ in range(2):
        bright = local >= _HIGH_SNR * sigma
        if not bright.any():
            break
        sigma = _smooth_sigma(residual, curvature, noise_curvature, bright)
    air = _air_sigma(x[tuple(slice(4, -4) if n >= _LEAST_EXTENT else slice(None) for n in x.shape)],
                     brightest_near, 2 * sigma, k)
    return air if air is not None and air <= 1.1 * sigma else sigma
