"""Seeded inputs of the workloads, shared by every runner.

An Octave array of extents (d0, d1, d2) is held here as a C-ordered NumPy array
of shape (d2, d1, d0): the same bytes. So the column-major L x N patch matrix
is a C-ordered (N, L) array.
"""
import math

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view


def numpy_shape(size):
    return tuple(reversed(size))


def grid_starts(n, block, step):
    """0-based block starts along one extent; the last block ends flush with the edge."""
    count = math.ceil((n - block) / step) + 1
    return np.minimum(np.arange(count) * step, n - block)


def block_count(size, block, step):
    """N: the number of blocks of the grid."""
    return math.prod(len(grid_starts(n, b, s)) for n, b, s in zip(size, block, step))


def random_array(case):
    return np.random.default_rng(case["seed"]).random(numpy_shape(case["size"]))


def gather(x, block, step):
    """The patch matrix in NumPy: (N, L) C-order, the bytes of the L x N column-major matrix."""
    extents = numpy_shape(x.shape)
    windows = sliding_window_view(x, numpy_shape(block))
    if all((n - b) % s == 0 for n, b, s in zip(extents, block, step)):
        windows = windows[tuple(slice(None, None, s) for s in reversed(step))]
    else:
        starts = [grid_starts(n, b, s) for n, b, s in zip(extents, block, step)]
        windows = windows[np.ix_(*reversed(starts))]
    return np.ascontiguousarray(windows).reshape(-1, math.prod(block))


def patch_matrix(case):
    """The scatter workload's input: the patch matrix of the gather workload of the same grid."""
    return gather(random_array(case), case["block"], case["step"])


def spd_field(case):
    """Nine images (A11, A12, ..., A33, row by row) of random symmetric positive definite matrices."""
    shape = numpy_shape(case["size"])
    g = np.random.default_rng(case["seed"]).standard_normal((math.prod(shape), 3, 3))
    a = g @ g.transpose(0, 2, 1) + case["ridge"] * np.eye(3)
    return [np.ascontiguousarray(a[:, i, j]).reshape(shape) for i in range(3) for j in range(3)]


ELLIPSOIDS = [  # centre (x, y, z), radii (x, y, z), value
    ((0.0, 0.0, 0.0), (0.90, 0.80, 0.85), 40.0),
    ((0.0, 0.0, 0.0), (0.80, 0.70, 0.75), 70.0),
    ((-0.25, 0.05, 0.0), (0.12, 0.35, 0.30), 25.0),
    ((0.25, 0.05, 0.0), (0.12, 0.35, 0.30), 25.0),
    ((0.0, -0.45, 0.2), (0.15, 0.10, 0.15), 100.0),
    ((0.35, 0.45, -0.3), (0.10, 0.10, 0.10), 55.0),
    ((-0.4, -0.3, -0.4), (0.06, 0.06, 0.06), 90.0),
]


def phantom(size):
    """Nested and overlapping ellipsoids, 0 (background) to 100."""
    z, y, x = np.meshgrid(*(np.linspace(-1, 1, n) for n in numpy_shape(size)), indexing="ij")
    vol = np.zeros(numpy_shape(size))
    for (cx, cy, cz), (rx, ry, rz), value in ELLIPSOIDS:
        vol[((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 + ((z - cz) / rz) ** 2 <= 1] = value
    return vol


def noisy_volume(case):
    """(truth, noisy, sigma): the phantom with Gaussian noise, or the magnitude of complex Gaussian noise."""
    truth = phantom(case["size"])
    sigma = case["noise_level"] * float(truth.max())
    rng = np.random.default_rng(case["seed"])
    if case["noise"] == "gaussian":
        noisy = truth + rng.normal(0, sigma, truth.shape)
    else:
        noisy = np.hypot(truth + rng.normal(0, sigma, truth.shape), rng.normal(0, sigma, truth.shape))
    return truth, noisy, sigma
