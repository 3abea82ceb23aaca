"""voxbox.estimate_noise: the noise level of Gaussian and Rician volumes, and its refusals."""

import os
import sys
import warnings

import numpy as np
import pytest

import voxbox
from conftest import ROOT, bits


def smooth_volume(shape):
    """A smooth signal with a step: a ramp, a slow wave and a bright block (edges to ignore)."""
    grids = np.meshgrid(*(np.linspace(0, 1, n) for n in shape), indexing="ij")
    signal = 100 + 40 * grids[0] * grids[1] + 30 * np.sin(3 * grids[-1])
    signal[tuple(slice(n // 4, n // 2) for n in shape)] += 80
    return signal


@pytest.mark.parametrize("shape", [(64, 56, 40), (200, 180)])
@pytest.mark.parametrize("sigma", [0.5, 4.0, 20.0])
def test_gaussian_noise_on_a_smooth_volume(rng, shape, sigma):
    noisy = smooth_volume(shape) + sigma * rng.standard_normal(shape)
    assert voxbox.estimate_noise(noisy) == pytest.approx(sigma, rel=0.04)


@pytest.mark.parametrize("sigma", [2.0, 10.0])
def test_rician_noise_with_air_around_an_object(rng, sigma):
    clean = np.zeros((64, 64, 40))
    clean[16:48, 16:48, 8:32] = smooth_volume((32, 32, 24))
    noisy = np.abs(clean + sigma * (rng.standard_normal(clean.shape) + 1j * rng.standard_normal(clean.shape)))
    assert voxbox.estimate_noise(noisy, rician=True) == pytest.approx(sigma, rel=0.04)
    # Without the switch the air's Rayleigh spread (0.655 sigma) is taken for the noise.
    assert voxbox.estimate_noise(noisy) < 0.85 * sigma


LARGEST = np.finfo(np.float64).max


@pytest.mark.parametrize("value, rician", [(0.0, False), (0.1, False), (-3.0, False), (1e200, True),
                                           (LARGEST, True), (-LARGEST, False), (5e-324, True)])
def test_a_constant_volume_gives_exactly_0(value, rician):
    assert voxbox.estimate_noise(np.full((20, 20, 20), value), rician) == 0.0


@pytest.mark.parametrize("scale", [1e-300, 1.0, 1e300])
def test_a_linear_ramp_gives_at_most_its_rounding(scale):
    grids = np.meshgrid(*(np.arange(n, dtype=float) for n in (20, 18, 16)), indexing="ij")
    for ramp in (grids[0] + 2 * grids[1], 0.1 + 1e-3 * grids[0] + 0.3 * grids[2]):
        ramp = scale * ramp
        assert 0 <= voxbox.estimate_noise(ramp) <= 1e-15 * np.abs(ramp).max()


@pytest.mark.parametrize("rician", [False, True])
def test_estimate_scales_with_the_volume_over_the_whole_range(rng, rician):
    noisy = np.abs(smooth_volume((40, 36, 30)) + 6 * rng.standard_normal((40, 36, 30)))
    base = voxbox.estimate_noise(noisy, rician)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # no overflow nor underflow on the way
        for power in (-1000, -900, 900, 1015):  # a power of two changes no bit
            assert voxbox.estimate_noise(np.ldexp(noisy, power), rician) == np.ldexp(base, power), power
        for top in (1e-300, 1e306, LARGEST):  # the volume's largest value
            scaled = noisy / noisy.max() * top
            assert voxbox.estimate_noise(scaled, rician) == pytest.approx(base / noisy.max() * top, rel=1e-12)


def test_noise_beyond_the_largest_double_is_inf(rng):
    signs = np.where(rng.random((20, 20, 20)) > 0.5, 1.0, -1.0)
    assert voxbox.estimate_noise(LARGEST * signs) == np.inf


def test_same_bits_every_run_and_for_any_layout(rng):
    noisy = np.abs(smooth_volume((40, 36, 30)) + 6 * rng.standard_normal((40, 36, 30)))
    for rician in (False, True):
        first = voxbox.estimate_noise(noisy, rician)
        for again in (noisy, np.asfortranarray(noisy), noisy.transpose(2, 0, 1).transpose(1, 2, 0)):
            assert bits(voxbox.estimate_noise(again, rician)) == bits(first)


@pytest.fixture(scope="module")
def head():
    sys.path.insert(0, str(ROOT / "bench" / "mri"))
    pytest.importorskip("scipy", reason="bench/mri/mri_data.py needs SciPy")
    pytest.importorskip("nibabel", reason="reading the T1 head needs nibabel")
    import mri_data
    if not os.path.exists(mri_data.T1_PATH):
        pytest.skip(f"{mri_data.T1_PATH} is missing: Debian's mricron-data is not installed")
    return mri_data, mri_data.load_head()


@pytest.mark.parametrize("crop", [(96, 96, 48), (144, 144, 32)], ids=["brain only", "some air"])
@pytest.mark.parametrize("level", [3, 7])
def test_rician_noise_on_a_real_head(head, crop, level):
    mri_data, volume = head
    sigma = level / 100 * volume.max()
    noisy = mri_data.rician(mri_data.central_crop(volume, crop), sigma, [2024, level])
    assert voxbox.estimate_noise(noisy, rician=True) == pytest.approx(sigma, rel=0.10)
