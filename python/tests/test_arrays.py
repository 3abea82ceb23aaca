"""How NumPy arrays go in and come out: orders, kinds, shapes, no needless copy."""

import numpy as np
import pytest

import voxbox
from conftest import bits
from voxbox._arguments import describe, octave_extents


def _calls(rng):
    """(name, routine, args): calls whose array arguments are laid out in several ways below."""
    image = rng.integers(-50, 50, (23, 17)).astype(np.float64)
    volume = 100 + rng.integers(0, 20, (14, 12, 8)).astype(np.float64)
    field = [rng.integers(-5, 6, (9, 7)).astype(np.float64) for _ in range(9)]
    return [
        ("patchgather", [volume, [3, 2, 2], [2, 2, 3]]),
        ("patchscatter", [rng.integers(0, 9, (6, 200)).astype(np.float64), [23, 17], [3, 2], [2, 2]]),
        ("windowsum", [image, 2, 3]),
        ("eigpairfield", [*field, None, None, None, 20, 1e-9]),
        ("voldenoise", [volume, 2, 1, 4.0, False]),
        ("voldenoise_local", [volume, 2, 1, True]),
    ]


LAYOUTS = {
    "C order": lambda a: np.ascontiguousarray(a),
    "strided view": lambda a: np.repeat(a, 2, axis=0)[::2],
    "float32": lambda a: a.astype(np.float32),
    "int64": lambda a: a.astype(np.int64),
    "big-endian": lambda a: np.asfortranarray(a.astype(">f8")),
    "nested lists": lambda a: a.tolist(),
}


def _relaid(args, layout):
    # Integer-valued data keep their value in every layout.
    return [layout(a) if isinstance(a, np.ndarray) and a.ndim >= 2 else a for a in args]


CALLS = _calls(np.random.default_rng(3))


@pytest.mark.parametrize("routine, args", CALLS, ids=[c[0] for c in CALLS])
@pytest.mark.parametrize("layout", LAYOUTS, ids=list(LAYOUTS))
def test_any_layout_gives_the_fortran_result(routine, args, layout):
    f = getattr(voxbox, routine)
    fortran = [np.asfortranarray(a) if isinstance(a, np.ndarray) else a for a in args]
    want = f(*fortran)
    got = f(*_relaid(fortran, LAYOUTS[layout]))
    for g, w in zip(got if isinstance(got, tuple) else (got,), want if isinstance(want, tuple) else (want,)):
        assert g.shape == w.shape and g.flags.f_contiguous and g.dtype == np.float64
        assert np.array_equal(bits(g), bits(w))


def test_fortran_float64_is_used_without_a_copy():
    x = np.asfortranarray(np.ones((4, 5)))
    assert describe(x)[4] is x
    c = np.ones((4, 5))
    assert describe(c)[4] is not c and describe(c)[4].flags.f_contiguous


@pytest.mark.parametrize("shape, extents", [((), (1, 1)), ((7,), (7, 1)), ((3, 4), (3, 4)), ((3, 1, 1), (3, 1)),
                                            ((3, 4, 1, 1), (3, 4)), ((3, 1, 2, 1), (3, 1, 2)), ((0,), (0, 1))])
def test_octave_extents(shape, extents):
    assert octave_extents(shape) == extents


@pytest.mark.parametrize("value, description", [
    (3, ("double", False, False, (1, 1))),
    (True, ("double", False, False, (1, 1))),
    ([1, 2, 3], ("double", False, False, (3, 1))),
    (1 + 2j, ("double", True, False, (1, 1))),
    ("abc", ("char", False, False, (1, 3))),
    (np.array(["ab", "cd"]), ("char", False, False, (2, 1))),
    ({"a": 1}, ("other", False, False, (1, 1))),
    ([[1], [2, 3]], ("other", False, False, (1, 1))),
])
def test_descriptions(value, description):
    assert describe(value)[:4] == description


def test_result_shapes():
    assert voxbox.windowsum(np.ones(5), 1, 1).shape == (5,)
    assert voxbox.windowsum(7.0, 3, 3).shape == () and voxbox.windowsum(7.0, 3, 3) == 7.0
    assert voxbox.windowsum(np.ones((4, 3, 1)), 1, 1).shape == (4, 3, 1)
    assert voxbox.windowsum(np.ones((0, 3)), 1, 1).shape == (0, 3)
    assert voxbox.voldenoise(np.ones((6, 5, 4, 1)), 1, 1, 1.0).shape == (6, 5, 4, 1)
    assert voxbox.voldenoise_local(np.ones((3, 0, 2))).shape == (3, 0, 2)
    assert voxbox.patchgather(np.ones((6, 5, 4)), [2, 2, 2]).shape == (8, 5 * 4 * 3)
    assert voxbox.patchtally((6, 5, 4), (2, 2, 2)).shape == (6, 5, 4)
    assert voxbox.patchscatter(np.ones(3 * 6), [4, 5], [3, 1], [1, 2]).shape == (4, 5)
    a = [np.ones((4, 5, 2))] * 9
    assert [r.shape for r in voxbox.eigpairfield(*a, cap=3, tolerance=0)] == [(4, 5)] * 4
    assert [r.shape for r in voxbox.eigpairfield(*[np.ones(6)] * 9, cap=3, tolerance=0)] == [(6,)] * 4


def test_complex_image_summed_by_its_real_part():
    x = np.arange(12.0).reshape(3, 4)
    assert np.array_equal(voxbox.windowsum(x + 5j, 1, 2), voxbox.windowsum(x, 1, 2))


def test_keywords_match_positions(rng):
    x = rng.standard_normal((9, 8, 7))
    assert np.array_equal(voxbox.patchgather(x, block_size=[2, 3, 2], step=[2, 2, 2]),
                          voxbox.patchgather(x, [2, 3, 2], [2, 2, 2]))
    assert np.array_equal(voxbox.windowsum(x[:, :, 0], vertical_radius=2, horizontal_radius=1),
                          voxbox.windowsum(x[:, :, 0], 2, 1))
    v = 100 + x
    assert np.array_equal(voxbox.voldenoise(v, sigma=2.0), voxbox.voldenoise(v, 5, 1, 2.0, False))
    assert np.array_equal(voxbox.voldenoise_local(v, block_radius=0, rician=True),
                          voxbox.voldenoise_local(v, 5, 0, True))
    a = [rng.standard_normal((3, 3)) for _ in range(12)]
    assert all(np.array_equal(p, q) for p, q in zip(
        voxbox.eigpairfield(*a[:9], sx=a[9], sy=a[10], sz=a[11], cap=9, tolerance=0),
        voxbox.eigpairfield(*a, 9, 0)))


# Numbers, flat lists of numbers and Fortran float64 arrays are read by the
# extension itself; everything else goes through describe. Both roads must
# give the same call: the value as the array describe makes of it, or the
# same refusal.
@pytest.mark.parametrize("value, same_as", [
    (3, 3.0), (2.5, 2.5), (True, 1.0), (-0.0, -0.0), (2**62, float(2**62)), (2**70, float(2**70)),
    ([1, 2, 3], [1.0, 2.0, 3.0]), ((4.5, True, -2), [4.5, 1.0, -2.0]), ([True, False], [1.0, 0.0]),
    ([2**62 + 1, 1], np.array([2**62 + 1, 1]).astype(float)), (np.float64(1.5), 1.5),
    ([np.float64(2.0), 3], [2.0, 3.0]), ([], np.zeros(0)), ((), np.zeros(0)),
    ([2**70, 1], "windowsum:invalidImage"), ([1, [2]], "windowsum:invalidImage"),
])
def test_values_read_directly_equal_their_descriptions(value, same_as):
    if isinstance(same_as, str):
        with pytest.raises(voxbox.VoxboxError) as refused:
            voxbox.windowsum(value, 0, 1)
        assert refused.value.identifier == same_as
        return
    expected = voxbox.windowsum(np.array(same_as, dtype=np.float64, order="F"), 0, 1)
    got = voxbox.windowsum(value, 0, 1)
    assert got.shape == expected.shape and np.array_equal(bits(got), bits(expected))
