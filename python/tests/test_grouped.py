"""voldenoise_grouped against a plain NumPy reference of its arithmetic, and its defaults."""

import numpy as np
import pytest

import voxbox
from conftest import bits

_RNG = np.random.default_rng(11)
NOISY = 100 + 8 * _RNG.standard_normal((11, 9, 7))
PILOT = 100 + 2 * _RNG.standard_normal(NOISY.shape)


def corners(n, b, step):
    """The reference corners along an axis: every step, the last flush with the face."""
    return sorted(set(range(0, n - b, step)) | {n - b})


def dct(a, axis, inverse=False):
    """The orthonormal DCT-II of a along an axis (inverse: its transpose)."""
    n = a.shape[axis]
    k, i = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    m = np.sqrt(2 / n) * np.cos(np.pi * (2 * i + 1) * k / (2 * n))
    m[0] /= np.sqrt(2)
    return np.moveaxis(np.tensordot(m.T if inverse else m, np.moveaxis(a, axis, 0), axes=1), 0, axis)


def reference(noisy, pilot, sigma, b, step, r, k, beta=4.0):
    """The grouped stage with the switch off, in plain NumPy: group, filter, aggregate."""
    shape = noisy.shape
    bs = [min(b, n) for n in shape]
    window = np.einsum("i,j,k->ijk", *(np.kaiser(n, beta) if n > 1 else np.ones(1) for n in bs))
    num, den = np.zeros(shape), np.zeros(shape)

    def block(volume, c):
        return volume[c[0]:c[0] + bs[0], c[1]:c[1] + bs[1], c[2]:c[2] + bs[2]]

    def dct3(a, inverse=False):
        for axis in range(3):
            a = dct(a, axis, inverse)
        return a

    for cz in corners(shape[2], bs[2], step):
        for cy in corners(shape[1], bs[1], step):
            for cx in corners(shape[0], bs[0], step):
                ref = (cx, cy, cz)
                ranges = [range(max(0, c - r), min(n - w, c + r) + 1) for c, n, w in zip(ref, shape, bs)]
                candidates = []
                for z in ranges[2]:
                    for y in ranges[1]:
                        for x in ranges[0]:
                            if (x, y, z) != ref:
                                d = float(((block(pilot, (x, y, z)) - block(pilot, ref)) ** 2).sum())
                                candidates.append((d, np.ravel_multi_index((x, y, z), shape, order="F"), (x, y, z)))
                candidates.sort(key=lambda c: (c[0], c[1]))
                members = [ref] + [c[2] for c in candidates[:k - 1]]
                stack = np.stack([dct3(block(noisy, m)) for m in members])
                guide = np.stack([dct3(block(pilot, m)) for m in members])
                stack, guide = dct(stack, 0), dct(guide, 0)
                gain = guide ** 2 / (guide ** 2 + sigma ** 2)
                estimate = dct(stack * gain, 0, inverse=True)
                weight = 1 / (sigma ** 2 * max((gain ** 2).sum(), 2.0 ** -52))
                for m, e in zip(members, estimate):
                    sl = tuple(slice(c, c + w) for c, w in zip(m, bs))
                    num[sl] += weight * window * dct3(e, inverse=True)
                    den[sl] += weight * window
    return num / den


@pytest.mark.parametrize("b, step, r, k", [(4, 2, 3, 16), (3, 1, 1, 5), (3, 3, 2, 1), (8, 4, 1, 4)])
def test_matches_a_plain_reference(b, step, r, k):
    out = voxbox.voldenoise_grouped(NOISY, 8.0, pilot=PILOT, block_size=b, step=step, search_radius=r,
                                    group_size=k)
    # The library's Kaiser window takes I0 from its own series, NumPy's from another: they agree to
    # about 1e-11, a wrong member or gain would differ by far more.
    np.testing.assert_allclose(out, reference(NOISY, PILOT, 8.0, b, step, r, k), rtol=1e-9)


def test_the_default_pilot_is_voldenoises_refined_and_sigma_estimated():
    noisy = 100 + 8 * _RNG.standard_normal((20, 18, 12))
    for rician in (False, True):
        sigma = voxbox.estimate_noise(noisy, rician)
        first = voxbox.voldenoise(noisy, 5, 1, sigma, rician)
        pilot = voxbox.voldenoise_grouped(noisy, sigma, rician, pilot=first, step=4, group_size=24)
        expected = voxbox.voldenoise_grouped(noisy, sigma, rician, pilot=pilot)
        assert np.array_equal(bits(voxbox.voldenoise_grouped(noisy, rician=rician)), bits(expected))


def test_rician_removes_the_magnitude_bias():
    # A flat amplitude of 2 sigma: the magnitudes average about 2.27 sigma, the estimate near 2.
    rng = np.random.default_rng(3)
    sigma, a = 5.0, 10.0
    m = np.hypot(a + sigma * rng.standard_normal((24, 24, 24)), sigma * rng.standard_normal((24, 24, 24)))
    assert m.mean() > 1.1 * a
    assert abs(voxbox.voldenoise_grouped(m, sigma, True).mean() - a) < 0.03 * a
