"""Block patch tools: patchgather, patchscatter and patchtally."""

from __future__ import annotations

from typing import Optional

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._arguments import python_values, thread_count


def patchgather(x: ArrayLike, block_size: ArrayLike, step: Optional[ArrayLike] = None, *,
                threads: Optional[int] = None) -> np.ndarray:
    """Cut every block of a regular grid out of a 2-D or 3-D array.

    Returns float64, Fortran order: the patch matrix, whatever x's dtype.

    Blocks of ``block_size`` start at 0, s, 2s, ... along each axis (s the
    step); the last position of an axis is moved back so that its block ends
    flush with the far edge, so axis d has ``ceil((n[d] - b[d]) / s[d]) + 1``
    positions.

    Parameters
    ----------
    x : array_like
        Real array of 2 or 3 dimensions (its dimension count D sets the
        length of the two size vectors; a 1-D array of n elements is n x 1,
        trailing extents of 1 beyond the second are dropped). A
        Fortran-ordered float64 array is used without a copy; any other real
        numeric array or sequence is converted once to one.
    block_size : array_like
        D values: the block's extent along each axis, each at least 1 and at
        most x's extent. Values are tested against 1, then taken as
        ``trunc(v + 0.01)``, so 2.995 means 3 and 0.995 is refused. Numbers,
        not bools (as for step and the other routines' sizes).
    step : array_like, optional
        D values, each at least 1: the distance between neighbouring block
        positions. All ones when omitted.
    threads : int, optional
        The most threads the call uses, the calling thread among them: a
        whole number from 1 to 1024 (Python's or NumPy's, not a bool).
        None, the default, uses as many as the CPUs this process may run
        on (its affinity mask and CPU quota). The result does not depend
        on it.

    Returns
    -------
    numpy.ndarray
        The L x N patch matrix (Fortran order), L = prod(block_size) and N
        the number of block positions. Column j holds the block at position
        (kx, ky, kz), ``j = kx + Px * (ky + Py * kz)`` (first axis fastest),
        stored in Fortran order like ``x[x0:x0+b0, y0:y0+b1, z0:z0+b2].ravel('F')``.

    Raises
    ------
    TypeError
        block_size given as None.
    VoxboxError
        ``patchgather:invalidX`` (complex, text, other objects, more than 3
        dimensions), ``patchgather:invalidBlockSize``,
        ``patchgather:invalidStepSize`` (wrong length, a value below 1, NaN,
        Inf or 2^64 and more, complex or text), ``patchgather:blockTooLarge``
        (a block beyond x's extent), ``patchgather:invalidThreads``.
    VoxboxMemoryError
        ``patchgather:outOfMemory``: the result's size overflows or cannot
        be allocated.

    Notes
    -----
    Cost: one copy of every block element, O(L N) time, in parallel over
    block positions on up to ``threads`` threads (the result does not
    depend on the thread count).
    Memory: the L N doubles of the result; with step 1 about L times x.
    Peak memory: x (and its float64 copy when it needs one) and the result.

    Range: any float64 values; NaN, Inf and -0 are copied as they are.

    Examples
    --------
    >>> import numpy as np, voxbox
    >>> x = np.arange(1.0, 26.0).reshape(5, 5, order="F")
    >>> p = voxbox.patchgather(x, [2, 2], [2, 2])
    >>> p.shape
    (4, 9)
    >>> p[:, 2]            # the last row block, pulled back flush with the edge
    array([ 4.,  5.,  9., 10.])
    """
    values = python_values("patchgather", [x, block_size, step])
    return _core.patchgather(values, threads=thread_count("patchgather", threads))


def patchscatter(patches: ArrayLike, output_size: ArrayLike, block_size: ArrayLike,
                 step: Optional[ArrayLike] = None, *, threads: Optional[int] = None) -> np.ndarray:
    """Add the columns of a patch matrix back into an array, block by block.

    Returns float64, Fortran order, of shape output_size.

    The transpose of :func:`patchgather` for the same grid: every element of
    the result is the sum of the block elements that cover it (0 where none
    does). Overlapping blocks are added whole, first-axis position
    outermost, then second, then third: one fixed order on every run.

    Parameters
    ----------
    patches : array_like
        Real array with at most 2 dimensions whose first L N elements, in
        Fortran order, are the L x N patch matrix of the grid (as
        :func:`patchgather` returns it); its own shape is not used and
        elements after the first L N are ignored. Converted once to
        Fortran-ordered float64 unless it is one.
    output_size : array_like
        2 or 3 values: the result's extents. Their count D sets the length of
        the other two vectors.
    block_size : array_like
        D values, each from 1 up to output_size.
    step : array_like, optional
        D values, each at least 1; all ones when omitted.
    threads : int, optional
        The most threads the call uses, the calling thread among them: a
        whole number from 1 to 1024 (Python's or NumPy's, not a bool).
        None, the default, uses as many as the CPUs this process may run
        on (its affinity mask and CPU quota). The result does not depend
        on it.

    Returns
    -------
    numpy.ndarray
        Array of shape ``output_size`` (Fortran order).

    Raises
    ------
    TypeError
        patches, output_size or block_size given as None.
    VoxboxError
        ``patchscatter:invalidB``
        (not a real array of at most 2 dimensions),
        ``patchscatter:invalidOutputSize``,
        ``patchscatter:invalidOutputDimensions`` (output_size not of 2 or 3
        values), ``patchscatter:invalidBlockSize``,
        ``patchscatter:invalidStepSize``, ``patchscatter:blockTooLarge``,
        ``patchscatter:tooFewElements`` (patches shorter than L N),
        ``patchscatter:invalidThreads``.
    VoxboxMemoryError
        ``patchscatter:outOfMemory``.

    Notes
    -----
    Cost: one addition per element of the patch matrix, on up to
    ``threads`` threads. Memory: the result.
    Peak memory: the patches (and their float64 copy when they need one)
    and the result.

    Range: any float64 values, but the sums where blocks overlap must stay
    below the largest double (about 1.8e308) in magnitude, else they are
    inf (nan where inf and -inf meet). A nan or inf reaches only the
    element of the result it is added to.

    Examples
    --------
    >>> import numpy as np, voxbox
    >>> x = np.arange(36.0).reshape(6, 6)
    >>> p = voxbox.patchgather(x, [2, 2], [2, 2])
    >>> bool(np.array_equal(voxbox.patchscatter(p, [6, 6], [2, 2], [2, 2]), x))
    True
    """
    values = python_values("patchscatter", [patches, output_size, block_size, step])
    return _core.patchscatter(values, threads=thread_count("patchscatter", threads))


def patchtally(output_size: ArrayLike, block_size: ArrayLike, step: Optional[ArrayLike] = None) -> np.ndarray:
    """Count how many blocks of a regular grid cover each element.

    Returns float64, Fortran order, of shape output_size.

    The grid is the one of :func:`patchgather` and :func:`patchscatter`;
    dividing patchscatter's result by the count (where it is above 0)
    averages overlapping blocks.

    Parameters
    ----------
    output_size : array_like
        2 or 3 values: the result's extents. Their count D sets the length of
        the other two vectors.
    block_size : array_like
        D values, each from 1 up to output_size.
    step : array_like, optional
        D values, each at least 1; all ones when omitted.

    Returns
    -------
    numpy.ndarray
        Float64 array of shape ``output_size`` (Fortran order) holding each
        element's block count, 0 in gaps between blocks. Its sum is the block
        length times the block count.

    Raises
    ------
    TypeError
        output_size or block_size given as None.
    VoxboxError
        ``patchtally:invalidOutputSize``,
        ``patchtally:invalidOutputDimensions``,
        ``patchtally:invalidBlockSize``, ``patchtally:invalidStepSize``,
        ``patchtally:blockTooLarge``.
    VoxboxMemoryError
        ``patchtally:outOfMemory``: the element count overflows or the
        result cannot be allocated.

    Notes
    -----
    Cost: one multiplication per element (the count is a product of one
    count per axis). Memory: the result and n0 + n1 + n2 counters.

    Range: any grid that passes the checks; the counts are whole numbers
    and exact.

    Examples
    --------
    >>> import voxbox
    >>> voxbox.patchtally([5, 5], [2, 2], [2, 2])[3]  # row 3: twice, (3, 3) four times
    array([2., 2., 2., 4., 2.])
    """
    return _core.patchtally(python_values("patchtally", [output_size, block_size, step]))
