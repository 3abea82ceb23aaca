"""denoise_series: every volume with the 3-D call's bits, on threads; its refusals."""

import numpy as np
import pytest

import voxbox
from conftest import bits


def _3d_call(method, volume, sigma):
    if method == "local":
        return voxbox.voldenoise_local(volume, 2, 1, True)
    if method == "blockwise":
        return voxbox.voldenoise(volume, 2, 1, sigma, True)
    return voxbox.voldenoise_grouped(volume, sigma, True)  # its own sizes: no radii


@pytest.mark.parametrize("method, sigma, axis, threads, damaged", [
    ("local", None, -1, 2, True),
    ("blockwise", [6.0, 12.0], 0, 1, True),  # one sigma per volume, volumes along the first axis
    ("blockwise", 8.0, 2, 3, True),
    ("grouped", [6.0, 12.0], 1, 3, True),
    ("grouped", None, -1, 2, False),  # each volume's sigma estimated, which needs finite voxels
])
def test_every_volume_has_the_3d_calls_bits(rng, method, sigma, axis, threads, damaged):
    volumes = [100 + 8 * rng.standard_normal((18, 16, 9)) for _ in range(2)]
    if damaged:
        volumes[1][2:5, 3:6, 1:4] = np.nan  # a damaged volume spoils no other
    series = np.stack(volumes, axis=axis)
    shares = []
    radii = () if method == "grouped" else (2, 1)
    out = voxbox.denoise_series(series, method, axis, *radii, sigma=sigma, rician=True, threads=threads,
                                progress=shares.append)
    assert out.shape == series.shape and shares[-1] == 1.0 and shares == sorted(shares)
    for k, volume in enumerate(volumes):
        expected = _3d_call(method, volume, None if sigma is None else np.broadcast_to(sigma, 2)[k])
        assert (bits(np.take(out, k, axis)) == bits(expected)).all(), k


def test_in_place_with_a_mask(rng):
    series = np.asfortranarray(100 + 8 * rng.standard_normal((16, 14, 8, 3)))
    mask = np.zeros(series.shape[:3], bool)
    mask[4:10, 2:9, 1:6] = True
    expected = [voxbox.voldenoise_local(series[..., k], 2, mask=mask) for k in range(3)]
    assert voxbox.denoise_series(series, search_radius=2, mask=mask, out=series) is series
    assert all((bits(series[..., k]) == bits(e)).all() for k, e in enumerate(expected))


def _expected(series):
    return np.stack([voxbox.voldenoise_local(series[..., k], 2) for k in range(series.shape[-1])], axis=-1)


# (name, series and out from one float64 buffer of 6 volumes 10 x 10 x 6)
OVERLAPS = [
    ("in place", lambda b: (b, b)),
    ("in place, C order", lambda b: (np.ascontiguousarray(b),) * 2),
    ("reversed volumes", lambda b: (b, b[..., ::-1])),
    ("slices and volumes transposed", lambda b: (b, b.transpose(0, 1, 3, 2))),
    ("shifted one volume on", lambda b: (b[..., :-1], b[..., 1:])),
    ("shifted one volume back", lambda b: (b[..., 1:], b[..., :-1])),
]


@pytest.mark.parametrize("make", [m for _, m in OVERLAPS], ids=[n for n, _ in OVERLAPS])
def test_an_out_sharing_the_series_memory_gets_every_volumes_bits(rng, make):
    series, out = make(np.asfortranarray(100 + 8 * rng.standard_normal((10, 10, 6, 6))))
    expected = _expected(series.copy())
    assert voxbox.denoise_series(series, search_radius=2, out=out, threads=4) is out
    assert (bits(out) == bits(expected)).all()


def _threads_with_room(room):
    """A Thread class of which only the first `room` threads start, as under a thread limit."""
    import threading

    started = []

    class Thread(threading.Thread):
        def start(self):
            if len(started) == room:
                raise RuntimeError("can't start new thread")
            started.append(self)
            super().start()

    return Thread


@pytest.mark.parametrize("room", [0, 1])
def test_volumes_go_to_the_threads_that_start(rng, monkeypatch, room):
    from voxbox._denoise import series as _series

    series = 100 + 8 * rng.standard_normal((10, 10, 6, 4))
    monkeypatch.setattr(_series, "Thread", _threads_with_room(room))
    shares = []
    out = voxbox.denoise_series(series, search_radius=2, threads=3, progress=shares.append)
    assert shares == [1 / 4, 2 / 4, 3 / 4, 1.0]
    assert (bits(out) == bits(_expected(series))).all()


V = np.ones((12, 12, 6, 2))


# The series' own refusals are rows of test_errors.py; a volume's refusal is the 3-D routine's.
@pytest.mark.parametrize("arguments, identifier", [
    (dict(method="blockwise", sigma=[1.0, -1.0]), "voldenoise:invalidNoiseLevel"),
    (dict(mask=np.ones((12, 12, 5))), "voldenoise_local:maskMismatch"),
    (dict(method="grouped"), "voldenoise_grouped:invalidNoiseLevel"),  # the estimate of noise-free data, 0
    (dict(method="grouped", sigma=np.nan), "voldenoise_grouped:invalidNoiseLevel"),
])
def test_a_volumes_refusal_is_the_3d_routines(arguments, identifier):
    with pytest.raises(voxbox.VoxboxError) as refused:
        voxbox.denoise_series(**{"series": V, **arguments})
    assert refused.value.identifier == identifier
