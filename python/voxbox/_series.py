"""Denoising a series of volumes (4-D), volume by volume on a few threads: denoise_series."""

from __future__ import annotations

from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait
from typing import Callable, Optional

import numpy as np
from numpy.typing import ArrayLike

from . import _core, _denoise
from ._errors import VoxboxError, make_error

# The refusals of denoise_series itself, written here once (the routine is pure Python: it
# has no entry in the library's table); each volume's own are the 3-D call's.
_MESSAGES = {
    "invalidSeries": "The series must be a real numeric array of four dimensions.",
    "invalidMethod": "The method must be 'local' or 'blockwise'.",
    "invalidAxis": "The axis must be one of the series' four axes.",
    "invalidNoiseLevel": "Method 'blockwise' needs sigma, one number or one per volume; "
                         "method 'local' takes none.",
    "invalidThreads": "The thread count must be a whole number of at least 1.",
    "invalidOutput": "The output must be a writable float64 array of the series' shape.",
}


def _refuse(reason: str) -> VoxboxError:
    return make_error(f"denoise_series:{reason}", _MESSAGES[reason])


def _checked(series, method, axis, sigma, threads, out):
    x = np.asarray(series)
    if x.ndim != 4 or x.dtype.kind not in "biuf":
        raise _refuse("invalidSeries")
    if method not in ("local", "blockwise"):
        raise _refuse("invalidMethod")
    if not isinstance(axis, (int, np.integer)) or not -4 <= axis < 4:
        raise _refuse("invalidAxis")
    n = x.shape[axis]
    if method == "local" and sigma is not None:
        raise _refuse("invalidNoiseLevel")
    if method == "blockwise":
        if sigma is None or np.ndim(sigma) > 1 or np.size(sigma) not in (1, n):
            raise _refuse("invalidNoiseLevel")
        sigma = np.broadcast_to(np.asarray(sigma, dtype=object).ravel(), (n,))
    if not isinstance(threads, (int, np.integer)) or isinstance(threads, bool) or threads < 1:
        raise _refuse("invalidThreads")
    if out is None:
        out = np.empty(x.shape, dtype=np.float64, order="F")
    elif (not isinstance(out, np.ndarray) or out.shape != x.shape or out.dtype != np.float64
          or not out.flags.writeable):
        raise _refuse("invalidOutput")
    return x, int(axis) % 4, sigma, out


def denoise_series(series: ArrayLike, method: str = "local", axis: int = -1,
                   search_radius: ArrayLike = 5, block_radius: ArrayLike = 1,
                   sigma: Optional[ArrayLike] = None, rician: ArrayLike = False, *,
                   mask: Optional[ArrayLike] = None, threads: int = 2,
                   out: Optional[np.ndarray] = None,
                   progress: Optional[Callable[[float], None]] = None) -> np.ndarray:
    """Denoise each 3-D volume of a 4-D series, a few volumes at a time on threads.

    Every volume of the series (the sub-arrays along ``axis``) goes through
    :func:`voldenoise_local` (``method="local"``) or :func:`voldenoise`
    (``method="blockwise"``) with the same parameters, and its result has
    that call's bits, whatever the thread count.

    Parameters
    ----------
    series : array_like
        Real numeric array of four dimensions: volumes along ``axis``.
    method : {"local", "blockwise"}, default "local"
        The 3-D routine: :func:`voldenoise_local` or :func:`voldenoise`.
    axis : int, default -1
        The axis along which the volumes lie (the last, as in NIfTI files).
    search_radius, block_radius, rician
        As for the 3-D routine, the same for every volume.
    sigma : scalar or sequence, optional
        For ``"blockwise"`` only, where it is required: one noise level for
        all volumes, or one per volume.
    mask : array_like, optional
        As for the 3-D routine: one mask of a volume's shape, used for every
        volume.
    threads : int, default 2
        Volumes denoised at the same time (each call also uses the library's
        own threads, with the GIL released).
    out : numpy.ndarray, optional
        Where the result is written: a writable float64 array of the
        series' shape. It may be the series itself (each volume is read
        before its result is written), which denoises in place.
    progress : callable, optional
        Called on the calling thread with k / n each time the k-th of the n
        volumes is done (1.0 last).

    Returns
    -------
    numpy.ndarray
        The denoised series, float64 of the series' shape (``out`` when
        given, else a new Fortran-ordered array).

    Raises
    ------
    VoxboxError
        ``denoise_series:invalidSeries``, ``denoise_series:invalidMethod``,
        ``denoise_series:invalidAxis``, ``denoise_series:invalidNoiseLevel``,
        ``denoise_series:invalidThreads``, ``denoise_series:invalidOutput``;
        a volume's refusal by the 3-D routine (for example
        ``voldenoise:invalidSearchRadius``), raised as that routine raises it.
    KeyboardInterrupt
        Ctrl-C stops the volumes being computed within about 50 ms and starts
        no other; ``out`` then holds the volumes finished so far.

    Notes
    -----
    Memory: the output, and per thread one volume's float64 copy (none when
    the series is a Fortran-ordered float64 array with the volumes along the
    last axis), its result and the 3-D routine's working memory (about four
    more volumes, see :func:`voldenoise`): the series is never copied whole.
    With ``out=series`` (float64) the output costs nothing more.

    A volume holding NaN or infinite voxels is denoised as the 3-D routine
    does it (such voxels keep their value and spoil voxels near them; a
    volume of NaN comes out NaN); the other volumes are not affected.

    Examples
    --------
    >>> import numpy as np, voxbox
    >>> rng = np.random.default_rng(0)
    >>> series = 100 + 5 * rng.standard_normal((16, 16, 8, 3))
    >>> out = voxbox.denoise_series(series, "local", search_radius=2)
    >>> bool((out[..., 1] == voxbox.voldenoise_local(series[..., 1], 2)).all())
    True
    """
    x, axis, sigma, out = _checked(series, method, axis, sigma, threads, out)
    n = x.shape[axis]
    # Ctrl-C reaches the main thread only: it stops the volumes' calls through the scope.
    scope = _core.StopScope()

    def one(k: int) -> None:
        if scope.stopped:
            return
        where = (slice(None),) * axis + (k,)
        volume = np.asfortranarray(x[where], dtype=np.float64)
        with scope:
            if method == "blockwise":
                result = _denoise.voldenoise(volume, search_radius, block_radius, sigma[k], rician,
                                             mask=mask)
            else:
                result = _denoise.voldenoise_local(volume, search_radius, block_radius, rician,
                                                   mask=mask)
        out[where] = result

    pool = ThreadPoolExecutor(max_workers=min(threads, max(n, 1)))
    try:
        pending = {pool.submit(one, k) for k in range(n)}
        while pending:
            done, pending = wait(pending, return_when=FIRST_COMPLETED)
            for future in done:
                future.result()  # a volume's error ends the series
            if progress is not None:
                progress((n - len(pending)) / n)
    finally:
        scope.stop()  # volumes still running stop within the library's check interval
        pool.shutdown(wait=True, cancel_futures=True)
    return out
