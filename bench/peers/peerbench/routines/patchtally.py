"""patchtally: how many blocks of a grid cover each element."""
import math

import numpy as np

from .. import inputs
from ..checks import identical_to
from ..session import arg, extents, octave_vector


def counts_1d(n, block, step):
    u = np.zeros(n)
    for r in range(block):
        u[inputs.grid_starts(n, block, step) + r] += 1
    return u


def numpy_outer(size, block, step):
    """The counts are separable: the product of the 1-D counts of each extent."""
    counts = [counts_1d(n, b, s) for n, b, s in zip(size, block, step)]
    return math.prod(np.ix_(*reversed(counts)))


def scipy_convolve(size, block, step):
    """Block-start indicator convolved with a block of ones (2-D)."""
    import scipy.signal
    shape, bshape = inputs.numpy_shape(size), inputs.numpy_shape(block)
    starts = [inputs.grid_starts(n, b, s) for n, b, s in zip(shape, bshape, inputs.numpy_shape(step))]
    indicator = np.zeros([n - b + 1 for n, b in zip(shape, bshape)])
    indicator[np.ix_(*starts)] = 1
    return scipy.signal.convolve2d(indicator, np.ones(bshape))


def workload(s, case):
    size, block, step = case["size"], case["block"], case["step"]
    grid = [arg(size), arg(block), arg(step)]
    outer = s.python_peer("NumPy product of the 1-D counts", lambda: numpy_outer(size, block, step), reps=7,
                          keep=True)
    rows = s.ours(f"patchtally({octave_vector(size)}, {octave_vector(block)}, {octave_vector(step)})",
                  "patchtally", 1, grid, reps=7, verify=identical_to(outer, "NumPy")) + [
        outer,
        s.python_peer("SciPy signal.convolve2d(indicator, ones)", lambda: scipy_convolve(size, block, step), reps=3),
        s.octave_peer("Octave conv2(indicator, ones)", "peer_conv2_tally", grid, reps=3),
        s.octave_peer("Octave product of the 1-D counts", "peer_outer_tally", grid, reps=7)]
    s.run(f"patchtally {extents(size)}, block {extents(block)}, step {extents(step)}", rows, math.prod(size) * 8)
