"""Denoising within a mask: the whole call's bits on the mask, the input elsewhere."""

import numpy as np
import pytest

import voxbox
from conftest import bits

CALLS = [
    ("voldenoise", lambda v, **k: voxbox.voldenoise(v, 3, k.pop("f"), 8.0, k.pop("rician"), **k)),
    ("voldenoise_local", lambda v, **k: voxbox.voldenoise_local(v, 3, k.pop("f"), k.pop("rician"), **k)),
    # Its default pilot, computed on the mask's box and the margin only; and a given one.
    ("voldenoise_grouped", lambda v, **k: voxbox.voldenoise_grouped(
        v, 8.0, k.pop("rician"), block_size=2 * k.pop("f") + 1, search_radius=2, group_size=8, **k)),
    ("voldenoise_grouped pilot", lambda v, **k: voxbox.voldenoise_grouped(
        v, 8.0, k.pop("rician"), pilot=np.round(v, -1), block_size=2 * k.pop("f") + 1, step=1, search_radius=2,
        group_size=8, **k)),
]


def _masks(shape, rng):
    """(name, mask): a scattered blob off the centre, one voxel at a corner, a full mask."""
    blob = np.zeros(shape, bool)
    blob[7:20, 5:16, 3:19] = rng.random((13, 11, 16)) > 0.3
    corner = np.zeros(shape, np.uint8)
    corner[-1, 0, -1] = 1
    return [("blob", blob), ("corner", corner), ("full", np.ones(shape))]


@pytest.mark.parametrize("name, call", CALLS, ids=[c[0] for c in CALLS])
@pytest.mark.parametrize("f, rician", [(1, False), (2, True)])
def test_mask_bits_are_the_whole_calls_inside_and_the_input_outside(rng, name, call, f, rician):
    volume = 100 + 10 * rng.standard_normal((30, 27, 21))
    whole = call(volume, f=f, rician=rician)
    for label, mask in _masks(volume.shape, rng):
        shares = []
        out = call(volume, f=f, rician=rician, mask=mask, progress=shares.append)
        inside = mask != 0
        assert (bits(out[inside]) == bits(whole[inside])).all(), label
        assert (bits(out[~inside]) == bits(volume[~inside])).all(), label
        assert shares[-1] == 1.0 and shares == sorted(shares), label


@pytest.mark.parametrize("name, call", CALLS, ids=[c[0] for c in CALLS])
def test_a_mask_of_zeros_returns_the_input_and_a_slice_takes_a_mask(rng, name, call):
    volume = (100 + 10 * rng.standard_normal((20, 18, 6))).astype(np.float32)
    out = call(volume, f=1, rician=False, mask=np.zeros(volume.shape))
    assert out.dtype == np.float64 and (out == volume).all()
    plane = volume[:, :, 2]
    mask = np.zeros(plane.shape, bool)
    mask[4:9, 3:15] = True
    out = call(plane, f=1, rician=False, mask=mask)
    assert out.shape == plane.shape
    assert (bits(out[mask]) == bits(call(plane, f=1, rician=False)[mask])).all()
