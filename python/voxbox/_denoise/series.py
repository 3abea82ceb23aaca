"""Denoising a series of volumes (4-D), volume by volume on a few threads: denoise_series."""

from __future__ import annotations

import functools
import queue
from threading import Lock, Thread
from typing import Callable, List, Optional

import numpy as np
from numpy.typing import ArrayLike

from .. import _core
from .._arguments import missing, thread_count
from .._errors import memory_refused, table_error
from .grouped import voldenoise_grouped
from .wrappers import voldenoise, voldenoise_local

AT_ONCE = 2  # the most volumes denoised at the same time
METHODS = ("local", "blockwise", "grouped")
# The radii of methods 'local' and 'blockwise' when not given, their 3-D routines' defaults.
SEARCH_RADIUS, BLOCK_RADIUS = 5, 1


def _whole(value) -> bool:
    return isinstance(value, (int, np.integer)) and not isinstance(value, bool)


def _same_elements(a: np.ndarray, b: np.ndarray) -> bool:
    """a and b are the same elements of the same memory, element for element."""
    return (a.__array_interface__["data"][0] == b.__array_interface__["data"][0]
            and a.shape == b.shape and a.strides == b.strides and a.dtype == b.dtype)


def _radii(method, search_radius, block_radius, mask):
    """The radii the 3-D routine is given; method 'grouped' takes none of them."""
    if method != "grouped":
        return (SEARCH_RADIUS if search_radius is None else search_radius,
                BLOCK_RADIUS if block_radius is None else block_radius)
    if search_radius is not None or block_radius is not None:
        raise table_error("denoise_series", "inapplicableArgument")
    return None, None


def _levels(method, sigma, n):
    """sigma, one per volume: method 'blockwise' needs it, 'grouped' estimates each volume's
    when None, 'local' takes none."""
    if method == "local":
        if sigma is not None:
            raise table_error("denoise_series", "invalidNoiseLevel")
        return None
    if sigma is None and method == "grouped":
        return [None] * n
    levels = None if sigma is None else np.asarray(sigma, dtype=object)  # ragged ones too
    if levels is None or levels.ndim > 1 or levels.size not in (1, n):
        raise table_error("denoise_series", "invalidNoiseLevel")
    return np.broadcast_to(levels.ravel(), (n,))


def _checked(series, method, axis, radii, sigma, mask, threads, out):
    if series is None:
        raise missing("denoise_series", "series")
    try:
        x = np.asarray(series)
    except (ValueError, TypeError):  # ragged sequences and the like
        raise table_error("denoise_series", "invalidSeries") from None
    if x.ndim != 4 or x.dtype.kind not in "biuf":
        raise table_error("denoise_series", "invalidSeries")
    if not isinstance(method, str) or method not in METHODS:
        raise table_error("denoise_series", "invalidMethod")
    radii = _radii(method, *radii, mask)
    if not _whole(axis) or not -4 <= axis < 4:
        raise table_error("denoise_series", "invalidAxis")
    sigma = _levels(method, sigma, x.shape[axis])
    budget = thread_count("denoise_series", threads) or _core.allowed_cpus()
    if out is None:
        out = np.empty(x.shape, dtype=np.float64, order="F")
    elif (not isinstance(out, np.ndarray) or out.shape != x.shape or out.dtype != np.float64
          or not out.flags.writeable):
        raise table_error("denoise_series", "invalidOutput")
    elif not _same_elements(out, x) and np.may_share_memory(out, x):
        # Written volume by volume, out would overwrite volumes not yet read: read a copy.
        x = x.copy(order="K")
    return x, int(axis) % 4, radii, sigma, budget, out


def shares(budget: int, n: int) -> List[int]:
    """The thread counts of the calls on n volumes (n at least 1) made at the same time:
    min(AT_ONCE, budget, n) of them, as equal as whole numbers go, summing to budget."""
    at_once = min(AT_ONCE, budget, n)
    base, extra = divmod(budget, at_once)
    return [base + 1] * extra + [base] * (at_once - extra)


def _start(targets: List[Callable[[], None]]) -> List[Thread]:
    """Started threads running the targets, in order: fewer when the system starts no more."""
    started = []
    for target in targets:
        thread = Thread(target=target, daemon=True)
        try:
            thread.start()
        except RuntimeError:  # "can't start new thread": the volumes go to those that started
            break
        started.append(thread)
    return started


def _each_volume(n: int, budget: int, one: Callable[[int, int], None], scope,
                 progress: Optional[Callable[[float], None]]) -> None:
    """one(k, threads) for k = 0 .. n - 1, a few at a time on threads of their own whose calls
    share the budget of threads (shares), the calling thread reporting progress; on the calling
    thread itself, with the whole budget, when no thread starts. The first error ends it."""
    todo = iter(range(n))
    take = Lock()
    finished: queue.SimpleQueue = queue.SimpleQueue()  # None per volume done, or the error

    def work(threads: int) -> None:
        while not scope.stopped:
            with take:
                k = next(todo, None)
            if k is None:
                return
            try:
                one(k, threads)
            except BaseException as e:  # raised on the calling thread
                finished.put(e)
                return
            finished.put(None)

    workers = _start([functools.partial(work, share) for share in shares(budget, n)] if n else [])
    try:
        for done in range(1, n + 1):
            if workers:
                error = finished.get()
                if error is not None:
                    raise error
            else:
                one(done - 1, budget)
            if progress is not None:
                progress(done / n)
    finally:
        scope.stop()  # volumes still running stop within the library's check interval
        for thread in workers:
            thread.join()


def denoise_series(series: ArrayLike, method: str = "local", axis: int = -1,
                   search_radius: Optional[ArrayLike] = None, block_radius: Optional[ArrayLike] = None,
                   sigma: Optional[ArrayLike] = None, rician: ArrayLike = False, *,
                   mask: Optional[ArrayLike] = None, threads: Optional[int] = None,
                   out: Optional[np.ndarray] = None,
                   progress: Optional[Callable[[float], None]] = None) -> np.ndarray:
    """Denoise each 3-D volume of a 4-D series, a few volumes at a time on threads.

    Returns float64 of the series' shape, whatever the series' dtype: ``out``
    when given, else a new Fortran-ordered array.

    Every volume of the series (the sub-arrays along ``axis``) goes through
    :func:`voldenoise_local` (``method="local"``), :func:`voldenoise`
    (``method="blockwise"``) or :func:`voldenoise_grouped`
    (``method="grouped"``) with the same parameters, and its result has
    that call's bits, whatever the thread count.

    Parameters
    ----------
    series : array_like
        Real numeric array of four dimensions: volumes along ``axis``.
    method : {"local", "blockwise", "grouped"}, default "local"
        The 3-D routine: :func:`voldenoise_local`, :func:`voldenoise` or
        :func:`voldenoise_grouped` (with its own defaults: its sizes and
        first pass are not this call's radii).
    axis : int, default -1
        The axis along which the volumes lie (the last, as in NIfTI files);
        a whole number, not a bool.
    search_radius, block_radius : scalar, optional
        For ``"local"`` and ``"blockwise"``, as for the 3-D routine, the same
        for every volume; None, the default, is its default (5 and 1).
        ``"grouped"`` takes neither (its search counts block positions, and
        its first pass is fixed): refused unless None.
    rician : bool, default False
        As for the 3-D routine, the same for every volume.
    sigma : scalar or sequence, optional
        One noise level for all volumes, or one per volume. Required for
        ``"blockwise"``; for ``"grouped"``, None (the default) estimates each
        volume's as :func:`voldenoise_grouped` does; ``"local"`` takes none.
    mask : array_like, optional
        As for the 3-D routine: one mask of a volume's shape, used for every
        volume.
    threads : int, optional
        The most threads the whole call uses: a whole number from 1 to 1024
        (Python's or NumPy's, not a bool). None, the default, uses as many
        as the CPUs this process may run on (its affinity mask and CPU
        quota, as every call counts them).
        ``min(2, threads, volumes)`` volumes are denoised at the same time,
        each on a thread of its own whose call to the 3-D routine is given
        its share of the threads (the shares sum to ``threads``; the
        calling thread only waits). Fewer at once when the system starts no
        more threads; when it starts none, the calling thread denoises the
        volumes one after the other with all of them.
    out : numpy.ndarray, optional
        Where the result is written: a writable float64 array of the
        series' shape. It may be the series itself (each volume is read
        before its result is written), which denoises in place. Any other
        out that shares memory with the series (a reversed or transposed
        view, one shifted by a volume) would overwrite volumes before they
        are read: the series is then read from a copy of itself.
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
    TypeError
        series given as None.
    VoxboxError
        ``denoise_series:invalidSeries``, ``denoise_series:invalidMethod``,
        ``denoise_series:inapplicableArgument`` (radii for
        ``"grouped"``), ``denoise_series:invalidAxis``,
        ``denoise_series:invalidNoiseLevel``,
        ``denoise_series:invalidThreads``, ``denoise_series:invalidOutput``;
        a volume's refusal by the 3-D routine (for example
        ``voldenoise:invalidSearchRadius``, or ``estimate_noise:nonFinite``
        for ``"grouped"`` without sigma on a volume with NaN or infinite
        voxels), raised as that routine raises it.
    VoxboxMemoryError
        ``denoise_series:outOfMemory`` (the output or a volume's copy; the
        3-D routine's own as it raises it).
    KeyboardInterrupt
        Ctrl-C stops the volumes being computed within about 50 ms and starts
        no other; ``out`` then holds the volumes finished so far.

    Notes
    -----
    Memory: the output, and per volume denoised at once its float64 copy
    (none when the series is a Fortran-ordered float64 array with the
    volumes along the last axis), its result and the 3-D routine's working
    memory (about four more volumes, see :func:`voldenoise`): the series is
    never copied whole, but for an ``out`` that shares its memory otherwise
    than volume for volume. With ``out=series`` (float64) the output costs
    nothing more.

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
    with memory_refused("denoise_series"):
        x, axis, (v, f), sigma, budget, out = _checked(series, method, axis, (search_radius, block_radius),
                                                        sigma, mask, threads, out)
        # Ctrl-C reaches the calling thread only: it stops the volumes' calls through the scope.
        scope = _core.StopScope()

        def one(k: int, threads: int) -> None:
            if scope.stopped:
                return
            where = (slice(None),) * axis + (k,)
            volume = np.asfortranarray(x[where], dtype=np.float64)
            with scope:
                if method == "grouped":
                    result = voldenoise_grouped(volume, sigma[k], rician, mask=mask, threads=threads)
                elif method == "blockwise":
                    result = voldenoise(volume, v, f, sigma[k], rician, mask=mask, threads=threads)
                else:
                    result = voldenoise_local(volume, v, f, rician, mask=mask, threads=threads)
            out[where] = result

        _each_volume(x.shape[axis], budget, one, scope, progress)
    return out
