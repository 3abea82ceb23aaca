"""Box sums: windowsum."""

from __future__ import annotations

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._arguments import python_values


def windowsum(image: ArrayLike, vertical_radius: ArrayLike, horizontal_radius: ArrayLike) -> np.ndarray:
    """Sum of an image over a rectangular window around every element.

    Returns float64, Fortran order, of the image's shape, whatever its dtype.

    Every element is replaced by the sum over the window of
    ``2 * vertical_radius + 1`` rows (axis 0) and ``2 * horizontal_radius + 1``
    columns (axis 1) centred on it. At the border the window is cut off: only
    elements inside the image are added, and nothing is divided.

    Parameters
    ----------
    image : array_like
        2-D real array (a row, a column, 1-D, 0-D or empty included; extents
        of 1 beyond the second are dropped). A complex image is summed by its
        real part. A Fortran-ordered float64 array is used without a copy;
        any other real numeric array or sequence is converted once to one.
    vertical_radius, horizontal_radius : scalar
        Radii, truncated toward zero (1.7 acts as 1, -0.5 as 0); numbers,
        not bools.

    Returns
    -------
    numpy.ndarray
        Float64 array of the image's shape (Fortran order). The sums are
        running sums down each column, whose differences give the vertical
        window sums, then running sums along each row of those, each from +0
        in increasing index order: exact for integer-valued images below 2^53.

    Raises
    ------
    TypeError
        An argument given as None.
    VoxboxError
        ``windowsum:invalidImage`` (text or other objects),
        ``windowsum:tooManyDimensions`` (3 or more dimensions),
        ``windowsum:sparseImage``, ``windowsum:radiusNotScalar`` (not one
        real number, or a bool), ``windowsum:invalidRadius`` (NaN, Inf, -1
        or less, or too large).
    VoxboxMemoryError
        ``windowsum:outOfMemory``.

    Notes
    -----
    Cost: proportional to the element count, whatever the radii. Memory: the
    result plus ``min(2 * horizontal_radius + 2, columns) + 9`` columns of work.
    Peak memory: the image (and its float64 copy when it needs one), the
    result and the work columns.

    Range: the running sums must stay finite, even where the window sums
    would: the sum down each column, and along each row of the vertical
    window sums, must stay below about 1.8e308 in magnitude (three rows of
    1e306 with vertical_radius 1 overflow after 60 columns). Past an
    overflow the rest of that column or row is inf and nan; a nan or inf
    element reaches every element at or below and right of the first
    window that holds it.

    Examples
    --------
    >>> import numpy as np, voxbox
    >>> x = np.arange(1.0, 13.0).reshape(3, 4, order="F")
    >>> voxbox.windowsum(x, 1, 1)
    array([[12., 27., 45., 36.],
           [21., 45., 72., 57.],
           [16., 33., 51., 40.]])
    """
    return _core.windowsum(python_values("windowsum", [image, vertical_radius, horizontal_radius]))
