"""Dominant eigenpairs of a field of 3x3 matrices: eigpairfield."""

from __future__ import annotations

from typing import Optional, Tuple

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._arguments import python_values, thread_count

# An empty start vector asks for the warm start.
_WARM = np.empty((0, 0), order="F")


def eigpairfield(a11: ArrayLike, a12: ArrayLike, a13: ArrayLike,
                 a21: ArrayLike, a22: ArrayLike, a23: ArrayLike,
                 a31: ArrayLike, a32: ArrayLike, a33: ArrayLike,
                 sx: Optional[ArrayLike] = None, sy: Optional[ArrayLike] = None,
                 sz: Optional[ArrayLike] = None, cap: Optional[ArrayLike] = None,
                 tolerance: Optional[ArrayLike] = None, *, threads: Optional[int] = None,
                 ) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray]:
    """Dominant eigenvector and eigenvalue magnitude of a field of 3x3 matrices.

    Returns four float64 arrays, Fortran order, whatever the inputs' dtypes.

    Runs the power iteration on the 3x3 matrix of every element of an M x N
    field; ``a11 ... a33`` hold the matrix entries row by row (a12 is row 1,
    column 2), one value per element.

    Parameters
    ----------
    a11, a12, a13, a21, a22, a23, a31, a32, a33 : array_like
        Real arrays. M and N are the first two extents of a11 (a 1-D a11 of
        n elements is n x 1); of every input only the first M N elements in
        Fortran order are read. A Fortran-ordered float64 array is used
        without a copy; any other real numeric array is converted once.
    sx, sy, sz : array_like, optional
        Explicit start: each element's start vector, used as given (not
        normalised). None (the default) in any of the three asks for the warm
        start: each column starts from (1, 1, 1)/sqrt(3) at its first row and
        every further element from the eigenvector of the element above it.
    cap : scalar
        Required. The most steps per element: finite, not negative, a fraction
        cut off; a number, not a bool (as for tolerance). 0 makes no step (the start vector scaled to unit length, and
        value 0).
    tolerance : scalar
        Required. An element stops after the step whose normalised product y
        and iterate x satisfy ``|y . x - 1| < tolerance``; 0, negative or NaN
        runs every element to the cap.
    threads : int, optional
        The most threads the call uses, the calling thread among them: a
        whole number from 1 to 1024 (Python's or NumPy's, not a bool).
        None, the default, uses as many as the CPUs this process may run
        on (its affinity mask and CPU quota). The result does not depend
        on it.

    Returns
    -------
    vx, vy, vz, value : numpy.ndarray
        Arrays of the shape of a11's first page (M x N, or a11's own shape
        when it has fewer than 2 dimensions), Fortran order: the components
        of the last normalised product (no sign imposed) and the norm of the
        last product, which approaches the magnitude of the dominant
        eigenvalue. A zero matrix or start vector gives NaN (in warm start
        carried down the rest of its column).

    Raises
    ------
    TypeError
        cap or tolerance not given, or a matrix entry given as None.
    VoxboxError
        ``eigpairfield:invalidInput`` (input K not a real array),
        ``eigpairfield:tooFewElements`` (input K holds fewer than M N
        elements), ``eigpairfield:capNotScalar``, ``eigpairfield:invalidCap``,
        ``eigpairfield:toleranceNotScalar``, ``eigpairfield:invalidThreads``.
    VoxboxMemoryError
        ``eigpairfield:outOfMemory``.

    Notes
    -----
    Cost: at most ``cap`` steps of about 30 floating-point operations per
    element, over SIMD lanes and up to ``threads`` threads; the bits do
    not depend on either. Memory: the four results. Peak memory: the inputs
    (and their float64 copies where needed) and the four results.

    Range: every finite matrix and start vector works, from subnormal
    entries up to the largest double; value is inf only where the norm
    itself exceeds the largest double. A nan or inf entry or start
    component gives nan in all four results, as does a product A x of zero
    or one below about 2^-537 times the largest entry (with cap 1, 0 or inf
    may stand beside the nan).

    Examples
    --------
    >>> import numpy as np, voxbox
    >>> diagonal = {"a11": 2.0, "a22": 1.0, "a33": 1.0}
    >>> a = [np.full((4, 4), diagonal.get(f"a{r}{c}", 0.0))
    ...      for r in "123" for c in "123"]
    >>> vx, vy, vz, value = voxbox.eigpairfield(*a, cap=100, tolerance=1e-6)
    >>> bool(np.allclose(vx, 1.0, atol=1e-3)), bool(np.allclose(value, 2.0, atol=1e-3))
    (True, True)
    """
    starts = [_WARM if s is None else s for s in (sx, sy, sz)]
    values = python_values("eigpairfield", [a11, a12, a13, a21, a22, a23, a31, a32, a33, *starts, cap, tolerance])
    return _core.eigpairfield(values, threads=thread_count("eigpairfield", threads))
