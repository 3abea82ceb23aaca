"""Every routine from Python gives Octave's bits, case by case."""

import numpy as np
import pytest

import voxbox
from conftest import bits
from octave_runner import run_in_octave


def _cases():
    rng = np.random.default_rng(7)
    image = rng.standard_normal((37, 29))
    cube = rng.standard_normal((13, 11, 9))
    field = [rng.standard_normal((17, 6)) for _ in range(9)]
    symmetric = [field[0], field[1], field[2], field[1], field[4], field[5], field[2], field[5], field[8]]
    starts = [rng.standard_normal((17, 6)) for _ in range(3)]
    empty = np.empty((0, 0))
    phantom = 100 + 20 * np.sin(np.arange(20 * 18 * 10).reshape(20, 18, 10) / 17.0)
    noisy = phantom + 5 * rng.standard_normal(phantom.shape)
    magnitude = np.abs(phantom + 5 * (rng.standard_normal(phantom.shape) + 1j * rng.standard_normal(phantom.shape)))
    # (name, routine, positional args, Octave output count)
    return [
        ("gather 2-D, step 1", "patchgather", [image, [4, 3]], 1),
        ("gather 2-D, flush edge", "patchgather", [image, [5, 4], [3, 7]], 1),
        ("gather 3-D", "patchgather", [cube, [3, 2, 4], [2, 3, 2]], 1),
        ("gather column", "patchgather", [image[:, 0], [3, 1], [2, 1]], 1),
        ("scatter 2-D overlap", "patchscatter", [rng.standard_normal((12, 300)), [37, 29], [4, 3], [2, 2]], 1),
        ("scatter 3-D", "patchscatter", [rng.standard_normal((24, 500)), [13, 11, 9], [3, 2, 4], [2, 3, 2]], 1),
        ("scatter, no step", "patchscatter", [rng.standard_normal((4, 560)), [29, 21], [2, 2]], 1),
        ("tally 2-D", "patchtally", [[37, 29], [5, 4], [3, 7]], 1),
        ("tally 3-D", "patchtally", [[13, 11, 9], [3, 2, 4], [2, 3, 2]], 1),
        ("windowsum 1x1", "windowsum", [image, 1, 1], 1),
        ("windowsum wide", "windowsum", [image, 2, 9], 1),
        ("windowsum beyond the image", "windowsum", [image, 50, 40], 1),
        ("windowsum fractional radii", "windowsum", [image * 1e6, 2.7, -0.5], 1),
        ("windowsum row", "windowsum", [image[:1, :], 3, 3], 1),
        ("eigpair warm start", "eigpairfield", [*symmetric, empty, empty, empty, 50, 1e-9], 4),
        ("eigpair explicit start", "eigpairfield", [*field, *starts, 30, 1e-12], 4),
        ("eigpair cap 0", "eigpairfield", [*field, *starts, 0, 0], 4),
        ("voldenoise gaussian", "voldenoise", [noisy, 2, 1, 5.0, False], 1),
        ("voldenoise rician", "voldenoise", [magnitude, 2, 1, 5.0, True], 1),
        ("voldenoise slice", "voldenoise", [noisy[:, :, 3], 3, 2, 4.0, False], 1),
        ("voldenoise_local gaussian", "voldenoise_local", [noisy, 2, 1, False], 1),
        ("voldenoise_local rician", "voldenoise_local", [magnitude, 2, 1, True], 1),
        ("voldenoise_local slice", "voldenoise_local", [magnitude[:, :, 4], 3, 1, True], 1),
        ("voldenoise_grouped gaussian", "voldenoise_grouped", [noisy, 5.0, False], 1),
        ("voldenoise_grouped rician", "voldenoise_grouped", [magnitude, 5.0, True], 1),
        ("voldenoise_grouped slice", "voldenoise_grouped", [noisy[:, :, 3], 4.0, False], 1),
    ]


CASES = _cases()


@pytest.fixture(scope="module")
def octave_results(toolbox):
    return run_in_octave(toolbox, [(routine, args, outputs) for _, routine, args, outputs in CASES])


@pytest.mark.parametrize("index", range(len(CASES)), ids=[c[0] for c in CASES])
def test_same_bits_as_octave(octave_results, index):
    _, routine, args, _ = CASES[index]
    results = getattr(voxbox, routine)(*args)
    results = results if isinstance(results, tuple) else (results,)
    expected = octave_results[index]
    assert len(results) == len(expected)
    for got, want in zip(results, expected):
        # Python keeps a 1-D input's shape where Octave has a column.
        assert got.size == want.size and got.shape in (want.shape, want.shape[:1])
        assert np.array_equal(bits(got), bits(want))
