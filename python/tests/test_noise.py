"""voxbox.estimate_noise: the noise level of Gaussian and Rician volumes, and its refusals."""

import os
import sys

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


def test_no_noise_gives_0():
    assert voxbox.estimate_noise(np.full((9, 9, 9), 3.0)) == 0.0
    assert voxbox.estimate_noise(np.add.outer(np.arange(12.0), 2 * np.arange(9.0))) == 0.0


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


REFUSED = [
    ("complex", np.ones((8, 8, 8), complex), False, "invalidVolume"),
    ("text", np.array([["a"] * 8] * 8), False, "invalidVolume"),
    ("objects", np.empty((8, 8), object), False, "invalidVolume"),
    ("empty", np.ones((0, 8, 8)), False, "invalidVolume"),
    ("1-D", np.ones(64), False, "invalidVolume"),
    ("4-D", np.ones((8, 8, 8, 2)), False, "invalidVolume"),
    ("one wide axis", np.ones((64, 8, 8)), False, "tooSmall"),
    ("NaN", np.where(np.eye(10, dtype=bool), np.nan, 1.0), False, "nonFinite"),
    ("infinite", np.full((10, 10), np.inf), False, "nonFinite"),
    ("switch not a number", np.ones((10, 10)), "yes", "invalidRicianSwitch"),
    ("switch NaN", np.ones((10, 10)), np.nan, "invalidRicianSwitch"),
    ("negative magnitude", -np.ones((10, 10)), True, "negativeMagnitude"),
]


@pytest.mark.parametrize("volume, rician, reason", [c[1:] for c in REFUSED], ids=[c[0] for c in REFUSED])
def test_refusals(volume, rician, reason):
    with pytest.raises(voxbox.VoxboxError) as refused:
        voxbox.estimate_noise(volume, rician)
    assert refused.value.identifier == f"estimate_noise:{reason}"
    assert str(refused.value).startswith("estimate_noise: ") and refused.value.message.endswith(".")
