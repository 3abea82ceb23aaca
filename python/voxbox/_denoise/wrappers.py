"""Blockwise non-local-means denoising: voldenoise and voldenoise_local."""

from __future__ import annotations

from typing import Callable, Optional, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike

from .. import _core
from .._arguments import keyword_switch, python_values, thread_count
from .masked import denoise_masked


def voldenoise(volume: ArrayLike, search_radius: ArrayLike = 5, block_radius: ArrayLike = 1,
               sigma: Optional[ArrayLike] = None, rician: ArrayLike = False, *,
               mask: Optional[ArrayLike] = None,
               progress: Optional[Callable[[float], None]] = None,
               threads: Optional[int] = None) -> np.ndarray:
    """Blockwise non-local-means denoising of a 3-D volume for a known noise level.

    Returns float64, Fortran order, of the volume's shape, whatever the
    volume's dtype: the routine computes in double, and the result holds its
    bits.

    Compares the block of (2f+1)^3 voxels around every second voxel (along
    axes 0 and 1, and every second slice of each slab of slices) with the
    blocks around the voxels of its search window of (2v+1)^3 positions,
    weighs each by ``exp(-d / sigma^2)`` (d the mean squared difference of
    the two blocks) and spreads the weighted average block back over the
    volume; every voxel averages the block estimates that cover it. Only
    candidates whose local 3x3x3 mean and variance are close to the centre's
    are compared; centres whose local mean or variance is not above 1e-5 are
    left unfiltered.

    Parameters
    ----------
    volume : array_like
        Real array nx x ny x nz (a 2-D array is one slice), fewer than 2^31
        elements. A Fortran-ordered float64 array is used without a copy; any
        other real numeric array is converted once to one.
    search_radius : scalar, default 5
        v, truncated toward zero; 0 or more (0 returns the input up to rounding).
    block_radius : scalar, default 1
        f, the block half-size, truncated toward zero; 0 or more. A block may
        hold up to nx ny nz voxels, or 2^20 when that is more; coordinates
        beyond the edges are mirrored.
    sigma : scalar
        Required: the noise's standard deviation, finite and above 0. A larger
        sigma smooths more.
    rician : bool, default False
        Magnitude (Rician) data: blocks are averaged as squares and the noise
        bias 2 sigma^2 removed before the square root. Off by default (the
        Gaussian model). A bool (Python's or NumPy's); a number is refused,
        as is a bool given for the radii or sigma.
    mask : array_like, optional
        Denoise only where the mask is nonzero, an array of the volume's shape:
        only the mask's bounding box and the voxels up to the halo around it
        are read and computed (through the library's region calls), so a small
        mask costs a small share of the whole call. On the mask's voxels the
        result has the whole call's bits; every other voxel is the input's
        value (as float64). A mask of zeros returns the input as float64.
    progress : callable, optional
        Called with the share of the work done (above 0, up to 1) about every
        50 ms while the call runs, and with 1.0 once when it completes, on
        the calling thread. An exception it raises stops the call. With a
        mask, the same for the call on the mask's box.
    threads : int, optional
        The most threads the call uses, the calling thread among them: a
        whole number from 1 to 1024 (Python's or NumPy's, not a bool).
        None, the default, uses as many as the CPUs this process may run
        on (its affinity mask and CPU quota). The result does not depend
        on it.

    Returns
    -------
    numpy.ndarray
        The denoised volume, float64 of the volume's shape (Fortran order),
        the same bits on every run and any number of threads.

    Raises
    ------
    TypeError
        sigma not given, or None.
    VoxboxError
        ``voldenoise:invalidVolume`` (complex, text, other objects),
        ``voldenoise:tooManyDimensions``, ``voldenoise:volumeTooLarge``,
        ``voldenoise:extentTooLarge``, ``voldenoise:invalidSearchRadius``,
        ``voldenoise:invalidBlockSize``, ``voldenoise:blockTooLarge``,
        ``voldenoise:invalidRicianSwitch``, ``voldenoise:invalidNoiseLevel``,
        ``voldenoise:maskMismatch`` (a mask of another shape),
        ``voldenoise:invalidThreads``.
    VoxboxMemoryError
        ``voldenoise:outOfMemory``.
    KeyboardInterrupt
        Ctrl-C stops the call within about 50 ms; nothing is returned.

    Notes
    -----
    Cost: about nx ny nz / 8 searches of (2v+1)^3 candidates; each candidate
    that passes the mean/variance test costs two passes over (2f+1)^3 voxels.
    On up to ``threads`` threads, with the GIL released. Memory: about four volumes
    besides the input and the result; the peak, measured for 384 x 384 x 64
    with f = 1, is 6.2 volumes in all (plus the input's float64 copy when it
    needs one).

    Range: a centre whose local mean is not above 1e-5 is left as it is, so
    zero, negative and near-zero regions pass unfiltered (add an offset to
    filter them). Voxel differences must stay below about 1e152 in magnitude
    (their squares are summed over a block): larger ones leave centres
    unfiltered, and values beyond about 1e307 overflow to inf. With
    ``rician`` on the voxels themselves are squared: keep their magnitude
    below about 1e152, beyond which the result holds inf or 0. A nan or inf
    voxel keeps its value (with ``rician`` on, nan gives 0 and -inf gives
    inf); with f of 2 or more it also spoils voxels up to v + 2f away (nan,
    or with ``rician`` on wrong values): replace such voxels first.

    Small values: the bound 1e-5 is absolute, so data scaled to [0, 1] with
    little noise (standard deviation below about 3e-3, variance below 1e-5)
    passes almost unfiltered. Scale it up, with sigma:
    ``voldenoise(1024 * volume, v, f, 1024 * sigma) / 1024``. A power of two
    changes no bit of the result except through the centres it lifts above
    1e-5; other factors agree only approximately (about 1e-15 relative in a
    test), not bit for bit.

    Examples
    --------
    >>> import numpy as np, voxbox
    >>> rng = np.random.default_rng(0)
    >>> clean = np.full((24, 24, 12), 100.0)
    >>> noisy = clean + 5 * rng.standard_normal(clean.shape)
    >>> out = voxbox.voldenoise(noisy, 3, 1, sigma=5)
    >>> bool(np.abs(out - clean).mean() < np.abs(noisy - clean).mean())
    True
    """
    values = python_values("voldenoise", [volume, search_radius, block_radius, sigma, rician])
    n = thread_count("voldenoise", threads)
    if mask is not None:
        return denoise_masked("voldenoise", values, mask, progress, n)
    return _core.voldenoise(values, progress, threads=n)


def voldenoise_local(volume: ArrayLike, search_radius: ArrayLike = 5, block_radius: ArrayLike = 1,
                     rician: ArrayLike = False, *, mask: Optional[ArrayLike] = None,
                     progress: Optional[Callable[[float], None]] = None,
                     noise_map: bool = False,
                     threads: Optional[int] = None) -> Union[np.ndarray, Tuple[np.ndarray, np.ndarray]]:
    """Adaptive non-local-means denoising of a 3-D volume; needs no noise level.

    Returns float64, Fortran order, of the volume's shape, whatever the
    volume's dtype: the routine computes in double, and the result holds its
    bits.

    Like :func:`voldenoise`, but every block centre takes its filtering
    strength from its own search window: the smallest centred block distance
    s among its candidates sets the weights ``exp(-d / s)`` (0 beyond 3 s).
    With ``rician`` on, blocks are averaged as squares and a per-voxel noise
    bias, estimated from the strengths, is removed at the end.

    Parameters
    ----------
    volume : array_like
        Real array nx x ny x nz (a 2-D array is one slice), fewer than 2^31
        elements; converted once to Fortran-ordered float64 unless it is one.
    search_radius : scalar, default 5
        v, truncated toward zero; 0 or more.
    block_radius : scalar, default 1
        f, the block half-size, truncated toward zero; 0 or more.
    rician : bool, default False
        Magnitude (Rician) data, such as MR magnitude images. Off by default
        (the Gaussian model). A bool (Python's or NumPy's); a number is
        refused, as is a bool given for the radii.
    mask : array_like, optional
        Denoise only where the mask is nonzero, an array of the volume's shape:
        only the mask's bounding box and the voxels up to the halo around it
        are read and computed (through the library's region calls), so a small
        mask costs a small share of the whole call. On the mask's voxels the
        result has the whole call's bits; every other voxel is the input's
        value (as float64). A mask of zeros returns the input as float64.
    progress : callable, optional
        Called with the share of the work done (above 0, up to 1) about every
        50 ms while the call runs, and with 1.0 once when it completes, on
        the calling thread. An exception it raises stops the call. With a
        mask, the same for the call on the mask's box.
    noise_map : bool, default False
        Also return the noise the call estimated (``rician`` on only): each
        voxel's noise standard deviation, the square root of the smoothed
        noise map its bias was computed from; 0 where no block centre left
        an estimate (background and flat parts), and with a mask 0 outside
        it. It costs one pass over the volume and its memory, and changes no
        bit of the denoised volume.
    threads : int, optional
        The most threads the call uses, the calling thread among them: a
        whole number from 1 to 1024 (Python's or NumPy's, not a bool).
        None, the default, uses as many as the CPUs this process may run
        on (its affinity mask and CPU quota). The result does not depend
        on it.

    Returns
    -------
    numpy.ndarray or tuple
        The denoised volume, float64 of the volume's shape (Fortran order);
        with ``noise_map``, the tuple (denoised, noise), noise float64 of the
        volume's shape (Fortran order) too.

    Raises
    ------
    TypeError
        An argument given as None.
    VoxboxError
        ``voldenoise_local:invalidVolume``, ``voldenoise_local:tooManyDimensions``,
        ``voldenoise_local:volumeTooLarge``, ``voldenoise_local:extentTooLarge``,
        ``voldenoise_local:invalidSearchRadius``,
        ``voldenoise_local:invalidBlockSize``,
        ``voldenoise_local:blockTooLarge``,
        ``voldenoise_local:invalidRicianSwitch``,
        ``voldenoise_local:noiseMapNeedsRician`` (``noise_map`` with ``rician`` off),
        ``voldenoise_local:maskMismatch`` (a mask of another shape),
        ``voldenoise_local:invalidThreads``.
    VoxboxMemoryError
        ``voldenoise_local:outOfMemory``.
    KeyboardInterrupt
        Ctrl-C stops the call within about 50 ms; nothing is returned.

    Notes
    -----
    Cost: about nx ny nz / 8 searches of (2v+1)^3 candidates, each accepted
    one costing about three passes over (2f+1)^3 voxels; on up to
    ``threads`` threads, with the GIL released. Memory: some 6.5 volumes besides the input with
    ``rician`` on, less without; the peak, measured for 384 x 384 x 64 with
    f = 1, is the input and 4.2 volumes more, the result included, or 6.2
    with ``rician`` on (plus the input's float64 copy when it needs one).

    Range: centres whose value is not positive, or whose local mean or
    variance is not above 1e-5, are left as they are, so zero, negative and
    near-zero regions pass unfiltered (add an offset to filter them); so
    does noise of standard deviation above about 1e7 (the strength s is at
    most 1e14, and blocks beyond 3 s weigh 0). With ``rician`` on the voxels
    are squared: keep their magnitude below about 1e152, beyond which the
    result holds inf; values beyond about 1e307 overflow to inf in either
    mode. A nan or inf voxel keeps its value (with ``rician`` on, -inf gives
    inf) and changes the voxels up to about v + 2f away; a +inf one also
    makes the volume's maximum inf, which changes the result everywhere:
    replace such voxels first.

    Small values: the bound 1e-5 is absolute, so data scaled to [0, 1] with
    little noise (standard deviation below about 3e-3, variance below 1e-5)
    passes almost unfiltered. Scale it up:
    ``voldenoise_local(1024 * volume, v, f) / 1024``. A power of two changes
    no bit of the result except through the centres it moves across these
    bounds; other factors agree only approximately (up to about 1e-10
    relative in a test), not bit for bit.

    Examples
    --------
    >>> import numpy as np, voxbox
    >>> rng = np.random.default_rng(0)
    >>> clean = np.full((24, 24, 12), 100.0)
    >>> real, imaginary = rng.standard_normal((2,) + clean.shape)
    >>> noisy = np.abs(clean + 5 * (real + 1j * imaginary))
    >>> out = voxbox.voldenoise_local(noisy, 3, 1, rician=True)
    >>> out.shape
    (24, 24, 12)
    """
    values = python_values("voldenoise_local", [volume, search_radius, block_radius, rician])
    noise_map = keyword_switch("voldenoise_local", "noise_map", noise_map)
    n = thread_count("voldenoise_local", threads)
    if mask is not None:
        return denoise_masked("voldenoise_local", values, mask, progress, n, noise_map=noise_map)
    return _core.voldenoise_local(values, progress, noise_map, threads=n)
