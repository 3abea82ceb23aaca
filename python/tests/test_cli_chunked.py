"""The command line's chunked runs (voxbox.cli._chunked): what they check before the first
chunk, and how they stop."""

import argparse
import inspect
import os
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest

import voxbox

nib = pytest.importorskip("nibabel")
zarr = pytest.importorskip("zarr")
pytest.importorskip("dask")

from conftest import bits, ctrl_c_as_in_a_terminal  # noqa: E402
from test_cli import run_cli  # noqa: E402

AFFINE = np.diag([0.9, 1.1, 2.5, 1.0])


@pytest.fixture
def folder(tmp_path, rng):
    """A volume, a 4-D series of two and a mask on their grid."""
    volume = (100 + 8 * rng.standard_normal((20, 18, 10))).astype(np.float32)
    nib.save(nib.Nifti1Image(volume, AFFINE), tmp_path / "in.nii.gz")
    nib.save(nib.Nifti1Image(np.stack([volume, 2 * volume], axis=-1), AFFINE), tmp_path / "series.nii")
    mask = np.zeros(volume.shape, np.uint8)
    mask[3:12, 4:10, 2:8] = 1
    nib.save(nib.Nifti1Image(mask, AFFINE), tmp_path / "mask.nii")
    return tmp_path


def _read(path):
    return zarr.open_array(str(path), mode="r")[:] if str(path).endswith(".zarr") else \
        nib.load(path).get_fdata(dtype=np.float64)


_PER_VOXEL = pytest.mark.skipif("noise_map" not in inspect.signature(voxbox.voldenoise_local).parameters,
                                reason="this build's voldenoise_local gives no noise map")


CHUNKS = ["--chunks", "7,9,5"]


@pytest.mark.parametrize("source, options, how", [
    pytest.param("in.nii.gz", [], CHUNKS, marks=_PER_VOXEL),  # local, Rician: voldenoise_local's own map
    pytest.param("in.nii.gz", ["--mask", "mask.nii"], CHUNKS, marks=_PER_VOXEL),
    pytest.param("series.nii", ["--search-radius", "2"], CHUNKS, marks=_PER_VOXEL),
    ("in.nii.gz", ["--sigma", "8", "--mask", "mask.nii"], CHUNKS),  # blockwise: its constant sigma
    ("series.nii", ["--sigma", "8", "--gaussian"], CHUNKS),
    ("in.nii.gz", ["--method", "grouped", "--sigma", "8", "--mask", "mask.nii"], CHUNKS),
    pytest.param("in.nii.gz", [], ["--workers", "2", "--chunks", "9", "--threads", "2"],  # per worker
                 marks=[_PER_VOXEL, pytest.mark.slow]),
], ids=["local", "local in a mask", "local series", "blockwise in a mask", "blockwise series", "grouped in a mask",
        "workers"])
@pytest.mark.parametrize("maps", [("noise.nii", "res.nii.gz"), ("noise.zarr", "res.zarr")], ids=["NIfTI", "Zarr"])
def test_maps_chunk_by_chunk_hold_the_in_memory_runs_bits(folder, monkeypatch, source, options, how, maps):
    monkeypatch.chdir(folder)  # for the mask's name
    common = ["--dtype", "float64", "--quiet", *options]
    whole = run_cli("denoise", folder / source, folder / "whole.nii", "--noise-map", folder / "whole_noise.nii",
                    "--residual", folder / "whole_res.nii", *common)
    assert whole.returncode == 0, whole.stderr
    noise, residual = (folder / m for m in maps)
    run = run_cli("denoise", folder / source, folder / "out.nii", "--noise-map", noise, "--residual", residual,
                  *how, *common)
    assert run.returncode == 0, run.stderr
    assert run.stdout.rstrip().endswith(f"wrote {folder / 'out.nii'} (float64), noise map {noise}, "
                                        f"residual {residual}")
    for mine, theirs in [("out.nii", "whole.nii"), (noise, "whole_noise.nii"), (residual, "whole_res.nii")]:
        assert np.array_equal(bits(_read(folder / mine)), bits(_read(folder / theirs))), mine
    assert _read(noise).max() > 0
    for name in ("out", "noise", "res"):
        assert (folder / f"{name}.json").exists()
    assert not [n for n in os.listdir(folder) if n.startswith(".voxbox-")]


def test_the_gaussian_local_noise_map_is_refused_chunk_by_chunk(folder):
    before = sorted(os.listdir(folder))
    run = run_cli("denoise", folder / "in.nii.gz", folder / "out.nii", "--noise-map", folder / "noise.nii",
                  "--gaussian", "--chunks", "8")
    assert (run.returncode, run.stderr) == (2, "voxbox: error: --noise-map of --method local --gaussian is "
                                               "estimated on whole volumes only, not chunk by chunk\n")
    assert sorted(os.listdir(folder)) == before


def test_images_too_large_for_a_file_become_zarr_stores_and_are_checked_again(tmp_path):
    from voxbox.cli._chunked_outputs import LARGE_OUTPUT, Planned, plan

    def options(**names):
        return argparse.Namespace(**{"input": str(tmp_path / "in.nii"), "output": str(tmp_path / "a.nii"),
                                     "noise_map": None, "residual": None, "dtype": "float32", **names})

    assert plan(options(), LARGE_OUTPUT - 1) == [Planned("OUT", str(tmp_path / "a.nii"), str(tmp_path / "a.nii"))]
    assert [p.path for p in plan(options(residual=str(tmp_path / "r.mgz")), LARGE_OUTPUT)] == \
        [str(tmp_path / "a.zarr"), str(tmp_path / "r.zarr")]
    with pytest.raises(Exception, match="names two outputs"):  # a.nii and a.nii.gz both become a.zarr
        plan(options(noise_map=str(tmp_path / "a.nii.gz")), LARGE_OUTPUT)
    with pytest.raises(Exception, match="Zarr output is float32 or float64, not int16"):
        plan(options(dtype="int16"), LARGE_OUTPUT)


@pytest.mark.parametrize("affine", ["junk", [[1, 0, 0], [0, 1]], np.eye(3).tolist(),
                                    np.full((4, 4), np.nan).tolist(), {"a": 1}],
                         ids=["text", "ragged", "3x3", "NaN", "mapping"])
@pytest.mark.parametrize("output", ["out.nii", "out.zarr"])
def test_a_zarr_input_with_a_malformed_affine_is_refused_first(tmp_path, affine, output):
    store = zarr.open_array(str(tmp_path / "in.zarr"), mode="w", shape=(8, 8, 6), dtype="float32")
    store[:] = 100
    store.attrs["affine"] = affine
    before = sorted(os.listdir(tmp_path))
    run = run_cli("denoise", tmp_path / "in.zarr", tmp_path / output, "--quiet")
    assert run.returncode == 2, run.stderr
    assert run.stderr == (f"voxbox: error: {tmp_path / 'in.zarr'}: its affine attribute is not a 4x4 "
                          "matrix of finite numbers\n")
    assert sorted(os.listdir(tmp_path)) == before


# A chunked run of one chunk, timed after a run that loads what the command line imports; then
# the same run again, for the test to interrupt.
_RUNS = textwrap.dedent("""
    import sys, time
    import numpy as np
    import nibabel as nib
    from voxbox.cli import main

    def save(path, shape):
        volume = 50 + 10 * np.random.default_rng(0).random(shape)
        nib.save(nib.Nifti1Image(volume.astype(np.float32), np.eye(4)), path)
        return ["denoise", path, "out.nii", "--chunks", ",".join(map(str, shape)), "--quiet"]

    assert main(save("small.nii", (8, 8, 8))) == 0
    argv = save("in.nii", (128, 128, 80))
    start = time.perf_counter()
    assert main(argv) == 0
    print("took", time.perf_counter() - start, flush=True)
    sys.exit(main(argv))
""")


def test_ctrl_c_stops_the_chunks_being_computed_on_local_threads(tmp_path):
    # Ctrl-C halfway through: a stop that waited for the running chunk (its region call on a
    # thread of dask's pool) would take about half the run to end the process. The bound leaves
    # room for the interpreter's own exit, which does not grow with the run.
    child = subprocess.Popen([sys.executable, "-c", _RUNS], cwd=tmp_path, text=True,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=ctrl_c_as_in_a_terminal)
    try:
        took = next(line for line in child.stdout if line.startswith("took"))
        whole = float(took.split()[1])
        time.sleep(whole / 2)
        sent = time.perf_counter()
        child.send_signal(signal.SIGINT)
        _, err = child.communicate(timeout=600)
        stopped = time.perf_counter() - sent
    finally:
        child.kill()
    assert (child.returncode, err) == (130, "\nvoxbox: interrupted\n")
    assert stopped < whole / 3, (stopped, whole)
