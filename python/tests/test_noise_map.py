"""voldenoise_local's noise map (Rician switch on): the noise it estimated, beside a denoised
volume whose bits it leaves alone, in the whole call, within a mask and in the region call."""

import numpy as np
import pytest

import voxbox
from voxbox import _core
from conftest import bits

SIGMA = 5.0


@pytest.fixture(scope="module")
def magnitude():
    """A two-level phantom with Rician noise of SIGMA and an exact-zero corner (no estimate)."""
    rng = np.random.default_rng(7)
    clean = np.full((30, 28, 14), 100.0)
    clean[15:] = 60.0
    noisy = np.abs(clean + SIGMA * (rng.standard_normal(clean.shape) + 1j * rng.standard_normal(clean.shape)))
    noisy[:8, :8] = 0.0
    return noisy


def test_the_map_comes_with_the_bits_of_the_plain_call(magnitude):
    denoised, noise = voxbox.voldenoise_local(magnitude, 3, 1, True, noise_map=True)
    assert np.array_equal(bits(denoised), bits(voxbox.voldenoise_local(magnitude, 3, 1, True)))
    assert noise.dtype == np.float64 and noise.flags.f_contiguous and noise.shape == magnitude.shape
    # A standard deviation (not a variance) near the noise's, and none in the corner of zeros.
    assert np.all(noise[:5, :5] == 0)
    assert 0.6 * SIGMA < np.median(noise[10:]) < 1.4 * SIGMA
    # Every run, the same bits; a 2-D volume gives a 2-D map.
    again = voxbox.voldenoise_local(magnitude, 3, 1, True, noise_map=True)[1]
    assert np.array_equal(bits(again), bits(noise))
    assert voxbox.voldenoise_local(magnitude[:, :, 3], 3, 1, True, noise_map=True)[1].shape == magnitude.shape[:2]


def test_within_a_mask_the_map_is_the_whole_calls_there_and_0_elsewhere(magnitude):
    denoised, noise = voxbox.voldenoise_local(magnitude, 2, 1, True, noise_map=True)
    inside = np.zeros(magnitude.shape, dtype=bool)
    inside[12:20, 9:17, 4:9] = True
    inside[13, 10, 5] = False
    masked, masked_noise = voxbox.voldenoise_local(magnitude, 2, 1, True, mask=inside, noise_map=True)
    assert np.array_equal(bits(masked), bits(voxbox.voldenoise_local(magnitude, 2, 1, True, mask=inside)))
    assert np.array_equal(bits(masked_noise[inside]), bits(noise[inside]))
    assert np.all(masked_noise[~inside] == 0) and masked_noise.flags.f_contiguous
    _, none = voxbox.voldenoise_local(magnitude, 2, 1, True, mask=np.zeros(magnitude.shape), noise_map=True)
    assert none.shape == magnitude.shape and not none.any()


def test_the_region_call_gives_the_whole_calls_map_on_its_box(magnitude):
    p = dict(search_radius=2, block_radius=1, rician=True)
    _, noise = voxbox.voldenoise_local(magnitude, 2, 1, True, noise_map=True)
    halo = _core.denoise_halo("voldenoise_local", 2, 1, True)
    box = (10, 6, 3, 9, 11, 5)
    lo = [max(0, b - halo) & ~1 for b in box[:2]] + [max(0, box[2] - halo)]
    hi = [min(n, b + e + halo) for b, e, n in zip(box[:3], box[3:], magnitude.shape)]
    region = np.asfortranarray(magnitude[lo[0]:hi[0], lo[1]:hi[1], lo[2]:hi[2]])
    top = float(magnitude.max())
    out, box_noise = _core.voldenoise_local_region(region, tuple(lo), magnitude.shape, box, **p,
                                                   volume_max=top, noise_map=True)
    plain = _core.voldenoise_local_region(region, tuple(lo), magnitude.shape, box, **p, volume_max=top)
    assert np.array_equal(bits(out), bits(plain))
    assert np.array_equal(bits(box_noise), bits(noise[10:19, 6:17, 3:8]))


@pytest.mark.parametrize("call", [
    lambda v: voxbox.voldenoise_local(v, 2, 1, False, noise_map=True),
    lambda v: voxbox.voldenoise_local(v, 2, 1, noise_map=True, mask=v > 50),
    lambda v: voxbox.voldenoise_local(v, 2, 1, noise_map=True, mask=np.zeros(v.shape)),
    lambda v: _core.voldenoise_local_region(np.asfortranarray(v), (0, 0, 0), v.shape, (0, 0, 0) + v.shape,
                                            2, 1, False, 1.0, noise_map=True),
    lambda v: _core.check_call("voldenoise_local", [voxbox._arguments.describe(a) for a in (v, 2, 1, False)],
                               noise_map=True),
], ids=["whole", "mask", "mask of zeros", "region", "chunked checks"])
def test_refused_with_the_rician_switch_off(magnitude, call):
    with pytest.raises(voxbox.VoxboxError) as refused:
        call(magnitude)
    assert refused.value.identifier == "voldenoise_local:noiseMapNeedsRician"


@pytest.mark.parametrize("value", [1, "yes", None, np.array([True, False])])
def test_the_switch_is_a_bool(magnitude, value):
    with pytest.raises(TypeError, match="noise_map"):
        voxbox.voldenoise_local(magnitude, 1, 1, True, noise_map=value)
    assert isinstance(voxbox.voldenoise_local(magnitude, 1, 1, True, noise_map=np.bool_(True)), tuple)
