"""patchscatter: the columns of a patch matrix added back into an array."""
import math

import numpy as np

from .. import inputs
from ..checks import close_to
from ..session import arg, extents, octave_vector


def fits(size, block, step):
    return all((n - b) % s == 0 for n, b, s in zip(size, block, step))


def numpy_offset_loop(b, size, block, step):
    """One vectorised += per element of a block, over the blocks of the whole grid."""
    shape, bshape = inputs.numpy_shape(size), inputs.numpy_shape(block)
    starts = [inputs.grid_starts(n, bl, s) for n, bl, s in zip(shape, bshape, inputs.numpy_shape(step))]
    blocks = b.reshape(tuple(map(len, starts)) + bshape)
    out = np.zeros(shape)
    exact = fits(size, block, step)
    for offset in np.ndindex(*bshape):
        if exact:
            where = tuple(slice(o + st[0], o + st[-1] + 1, st[1] - st[0] if len(st) > 1 else 1)
                          for o, st in zip(offset, starts))
        else:
            where = np.ix_(*(st + o for o, st in zip(offset, starts)))
        out[where] += blocks[(Ellipsis,) + offset]
    return out


def linear_index(size, block, step):
    """(N, L) linear indices into the array: row j holds block j."""
    strides = [math.prod(size[:d]) for d in range(len(size))]
    base = np.ix_(*(inputs.grid_starts(n, b, s) * st for n, b, s, st in
                    reversed(list(zip(size, block, step, strides)))))
    offset = np.ix_(*(np.arange(b) * st for b, st in reversed(list(zip(block, strides)))))
    return sum(base).reshape(-1, 1) + sum(offset).reshape(1, -1)


def numpy_bincount(b, size, block, step):
    idx = linear_index(size, block, step)
    return np.bincount(idx.ravel(), weights=b.ravel(), minlength=math.prod(size)).reshape(inputs.numpy_shape(size))


def numpy_add_at(b, size, block, step):
    out = np.zeros(inputs.numpy_shape(size))
    np.add.at(out.reshape(-1), linear_index(size, block, step).ravel(), b.ravel())
    return out


def sklearn_reconstruct(b, size, block):
    from sklearn.feature_extraction.image import reconstruct_from_patches_2d
    return reconstruct_from_patches_2d(b.reshape((-1,) + inputs.numpy_shape(block)), inputs.numpy_shape(size))


def workload(s, case):
    size, block, step = case["size"], case["block"], case["step"]
    b = inputs.patch_matrix(case)
    s.load("B", b)
    grid = [arg(size), arg(block), arg(step)]
    loop = s.python_peer("NumPy loop over block offsets (+= on slices)",
                         lambda: numpy_offset_loop(b, size, block, step), keep=True,
                         note=f"{math.prod(block)} vectorised additions")
    rows = s.ours(f"patchscatter(B, {octave_vector(size)}, {octave_vector(block)}, {octave_vector(step)})",
                  "patchscatter", 1, ["$B"] + grid, verify=close_to(loop, "NumPy loop", 1e-12)) + [
        loop,
        s.python_peer("NumPy bincount(index, weights)", lambda: numpy_bincount(b, size, block, step), reps=3,
                      note="index built in the call"),
        s.python_peer("NumPy add.at(index)", lambda: numpy_add_at(b, size, block, step), reps=2,
                      note="index built in the call")]
    if len(size) == 2 and all(st == 1 for st in step):
        rows.append(s.python_peer("scikit-learn reconstruct_from_patches_2d",
                                  lambda: sklearn_reconstruct(b, size, block), reps=2,
                                  note="averages instead of summing"))
    rows += [s.octave_peer("Octave accumarray(index, B(:))", "peer_accumarray_scatter", ["$B"] + grid, reps=3,
                           note="index built in the call"),
             s.octave_peer("Octave loop over block offsets (+=)", "peer_offset_scatter", ["$B"] + grid, reps=3)]
    # the copy limit is taken over the input, which dominates the traffic; the floor over the output
    s.run(f"patchscatter {extents(size)}, block {extents(block)}, step {extents(step)}", rows, b.nbytes,
          math.prod(size) * 8)
