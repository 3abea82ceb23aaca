"""denoise_series: every volume with the 3-D call's bits, on threads; its refusals."""

import numpy as np
import pytest

import voxbox
from conftest import bits


@pytest.mark.parametrize("method, sigma, axis, threads", [
    ("local", None, -1, 2),
    ("blockwise", [6.0, 12.0], 0, 1),  # one sigma per volume, volumes along the first axis
    ("blockwise", 8.0, 2, 3),
])
def test_every_volume_has_the_3d_calls_bits(rng, method, sigma, axis, threads):
    volumes = [100 + 8 * rng.standard_normal((18, 16, 9)) for _ in range(2)]
    volumes[1][2:5, 3:6, 1:4] = np.nan  # a damaged volume spoils no other
    series = np.stack(volumes, axis=axis)
    shares = []
    out = voxbox.denoise_series(series, method, axis, 2, 1, sigma, True, threads=threads,
                                progress=shares.append)
    assert out.shape == series.shape and shares[-1] == 1.0 and shares == sorted(shares)
    for k, volume in enumerate(volumes):
        if method == "local":
            expected = voxbox.voldenoise_local(volume, 2, 1, True)
        else:
            expected = voxbox.voldenoise(volume, 2, 1, np.broadcast_to(sigma, 2)[k], True)
        assert (bits(np.take(out, k, axis)) == bits(expected)).all(), k


def test_in_place_with_a_mask(rng):
    series = np.asfortranarray(100 + 8 * rng.standard_normal((16, 14, 8, 3)))
    mask = np.zeros(series.shape[:3], bool)
    mask[4:10, 2:9, 1:6] = True
    expected = [voxbox.voldenoise_local(series[..., k], 2, mask=mask) for k in range(3)]
    assert voxbox.denoise_series(series, search_radius=2, mask=mask, out=series) is series
    assert all((bits(series[..., k]) == bits(e)).all() for k, e in enumerate(expected))


V = np.ones((12, 12, 6, 2))


@pytest.mark.parametrize("arguments, identifier", [
    (dict(series=V[..., 0]), "denoise_series:invalidSeries"),
    (dict(series=V + 1j), "denoise_series:invalidSeries"),
    (dict(method="median"), "denoise_series:invalidMethod"),
    (dict(axis=4), "denoise_series:invalidAxis"),
    (dict(sigma=3.0), "denoise_series:invalidNoiseLevel"),
    (dict(method="blockwise"), "denoise_series:invalidNoiseLevel"),
    (dict(method="blockwise", sigma=[1.0, 2.0, 3.0]), "denoise_series:invalidNoiseLevel"),
    (dict(threads=0), "denoise_series:invalidThreads"),
    (dict(out=np.empty((12, 12, 6, 2), np.float32)), "denoise_series:invalidOutput"),
    (dict(method="blockwise", sigma=[1.0, -1.0]), "voldenoise:invalidNoiseLevel"),
    (dict(mask=np.ones((12, 12, 5))), "voldenoise_local:maskMismatch"),
])
def test_refusals(arguments, identifier):
    with pytest.raises(voxbox.VoxboxError) as refused:
        voxbox.denoise_series(**{"series": V, **arguments})
    assert refused.value.identifier == identifier
