"""patchgather: every block of a grid as a column of the patch matrix."""
import math

import numpy as np

from .. import inputs
from ..checks import identical_to
from ..session import arg, extents, octave_vector


def numpy_columns(x, block, step):
    """The patch matrix in NumPy's own (L, N) C-order layout (grids whose steps fit exactly)."""
    windows = np.lib.stride_tricks.sliding_window_view(x, inputs.numpy_shape(block))
    windows = windows[tuple(slice(None, None, s) for s in reversed(step))]
    nd = len(block)
    windows = windows.transpose(tuple(range(nd, 2 * nd)) + tuple(range(nd)))
    return np.ascontiguousarray(windows).reshape(math.prod(block), -1)


def sklearn_patches(x, block):
    from sklearn.feature_extraction.image import extract_patches_2d
    return extract_patches_2d(x, block[::-1])


def workload(s, case):
    size, block, step = case["size"], case["block"], case["step"]
    x = inputs.random_array(case)
    s.load("X", x)
    swv = s.python_peer("NumPy sliding_window_view, contiguous copy", lambda: inputs.gather(x, block, step),
                        keep=True, note="(N, L) C-order: the bytes of the L x N matrix")
    rows = s.ours(f"patchgather(X, {octave_vector(block)}, {octave_vector(step)})", "patchgather", 1,
                  ["$X", arg(block), arg(step)], verify=identical_to(swv, "NumPy")) + [swv]
    if all((n - b) % st == 0 for n, b, st in zip(size, block, step)):
        rows.append(s.python_peer("NumPy sliding_window_view, transposed copy",
                                  lambda: numpy_columns(x, block, step), note="(L, N) C-order"))
    if len(size) == 2 and all(st == 1 for st in step):
        rows += [s.python_peer("scikit-learn extract_patches_2d", lambda: sklearn_patches(x, block)),
                 s.octave_peer("Octave im2col(X, b, 'sliding') (octave-image)", "im2col",
                               ["$X", arg(block), "sliding"], reps=3)]
    else:
        rows.append(s.octave_peer("Octave X(index matrix)", "peer_index_gather", ["$X", arg(block), arg(step)],
                                  reps=3, note="index matrix built in the call"))
    nbytes = inputs.block_count(size, block, step) * math.prod(block) * 8
    s.run(f"patchgather {extents(size)}, block {extents(block)}, step {extents(step)}", rows, nbytes)
