"""python3 -m voxbox denoise on small NIfTI files written here."""

import datetime
import hashlib
import json
import os
import subprocess
import sys

import numpy as np
import pytest

import voxbox
from conftest import ctrl_c_as_in_a_terminal

nib = pytest.importorskip("nibabel")

AFFINE = np.array([[0.9, 0, 0, -30], [0, 1.1, 0, -40], [0, 0, 2.5, 12], [0, 0, 0, 1]])


def run_cli(*args):
    return subprocess.run([sys.executable, "-m", "voxbox", *map(str, args)], capture_output=True,
                          text=True, timeout=300)


@pytest.fixture
def volume(rng):
    return (100 + 8 * rng.standard_normal((20, 18, 10))).astype(np.float32)


@pytest.fixture
def nifti(tmp_path, volume):
    path = tmp_path / "in.nii.gz"
    image = nib.Nifti1Image(volume, AFFINE)
    image.header.set_xyzt_units("mm", "sec")
    nib.save(image, path)
    return path


@pytest.mark.parametrize("options, expected", [
    ([], lambda v: voxbox.voldenoise_local(v, 5, 1, True)),  # Rician by default
    (["--gaussian"], lambda v: voxbox.voldenoise_local(v, 5, 1, False)),
    (["--method", "blockwise", "--sigma", "8", "--rician", "--search-radius", "3", "--block-radius", "2"],
     lambda v: voxbox.voldenoise(v, 3, 2, 8.0, True)),
])
@pytest.mark.parametrize("dtype", ["float32", "float64", "int16"])
def test_denoise_keeps_affine_and_header(tmp_path, nifti, volume, options, expected, dtype):
    out = tmp_path / ("out.nii" if dtype == "float64" else "out.nii.gz")
    run = run_cli("denoise", nifti, out, "--dtype", dtype, *options)
    assert run.returncode == 0, run.stderr
    assert "denoised" in run.stdout and " s;" in run.stdout
    image = nib.load(out)
    assert np.array_equal(image.affine, nib.load(nifti).affine)
    assert image.header.get_xyzt_units() == ("mm", "sec")
    assert image.get_data_dtype() == np.dtype(dtype)
    want = expected(volume.astype(np.float64))
    if dtype == "int16":
        assert np.allclose(image.get_fdata(), want, atol=np.abs(want).max() / 30000)
    else:
        assert np.array_equal(image.get_fdata(), want.astype(dtype))
    assert image.header["descrip"].item().decode().startswith("voxbox voldenoise")
    assert sorted(os.listdir(tmp_path)) == sorted([nifti.name, out.name, "out.json"])


def _bad_inputs(tmp_path, nifti):
    text = tmp_path / "text.nii"
    text.write_text("not an image\n")
    five = tmp_path / "five.nii"
    nib.save(nib.Nifti1Image(np.ones((4, 4, 3, 2, 2), np.float32), AFFINE), five)
    analyze = tmp_path / "analyze.img"
    nib.save(nib.AnalyzeImage(np.ones((4, 4, 3), np.float32), AFFINE), analyze)
    return {
        "missing file": ["denoise", tmp_path / "none.nii", "OUT"],
        "not NIfTI": ["denoise", text, "OUT"],
        "other format": ["denoise", analyze, "OUT"],
        "5-D": ["denoise", five, "OUT"],
        "no folder": ["denoise", nifti, tmp_path / "no" / "out.nii"],
        "output name": ["denoise", nifti, tmp_path / "out.img"],
        "blockwise on chunks without sigma": ["denoise", nifti, "OUT", "--method", "blockwise", "--chunks", "8"],
        "sigma for local": ["denoise", nifti, "OUT", "--sigma", "3"],
        "bad sigma": ["denoise", nifti, "OUT", "--method", "blockwise", "--sigma", "-1"],
        "bad radius": ["denoise", nifti, "OUT", "--search-radius", "-2"],
        "unknown method": ["denoise", nifti, "OUT", "--method", "fast"],
        "not a number": ["denoise", nifti, "OUT", "--block-radius", "one"],
        "no command": [],
        "unknown command": ["smooth", nifti, "OUT"],
    }


BAD = ["missing file", "not NIfTI", "other format", "5-D", "no folder", "output name",
       "blockwise on chunks without sigma", "sigma for local", "bad sigma", "bad radius", "unknown method",
       "not a number", "no command", "unknown command"]


@pytest.mark.parametrize("case", BAD)
def test_bad_input_one_line_status_2_no_output(tmp_path, nifti, case):
    args = [tmp_path / "out.nii.gz" if a == "OUT" else a for a in _bad_inputs(tmp_path, nifti)[case]]
    before = set(os.listdir(tmp_path))
    run = run_cli(*args)
    assert run.returncode == 2
    assert len(run.stderr.splitlines()) == 1 and run.stderr.startswith("voxbox: error: ")
    assert "Traceback" not in run.stderr and run.stdout == ""
    assert set(os.listdir(tmp_path)) == before


@pytest.mark.parametrize("model", ["--gaussian", "--rician"])
def test_blockwise_without_sigma_uses_the_estimate(tmp_path, nifti, volume, model):
    out = tmp_path / "out.nii"
    run = run_cli("denoise", nifti, out, "--method", "blockwise", model, "--dtype", "float64", "--quiet")
    assert run.returncode == 0, run.stderr
    v = volume.astype(np.float64)
    rician = model == "--rician"
    sigma = voxbox.estimate_noise(v, rician)
    assert run.stderr == f"voxbox: estimated noise sigma {sigma:.6g} ({model[2:]})\n"
    assert f"sigma={sigma:g}" in run.stdout
    assert np.array_equal(nib.load(out).get_fdata(), voxbox.voldenoise(v, 5, 1, sigma, rician))


def test_unwritable_folder_leaves_nothing(tmp_path, nifti):
    if os.geteuid() == 0:
        pytest.skip("root writes into read-only folders")
    folder = tmp_path / "locked"
    folder.mkdir(mode=0o500)
    run = run_cli("denoise", nifti, folder / "out.nii")
    assert run.returncode == 2 and os.listdir(folder) == []


def test_help_describes_every_option():
    run = run_cli("denoise", "--help")
    assert run.returncode == 0
    for option in ("--method", "--sigma", "--rician", "--gaussian", "--search-radius", "--block-radius",
                   "--dtype", "--mask", "--sigma-per-volume", "--no-sidecar", "--dashboard"):
        assert option in run.stdout


@pytest.mark.parametrize("options", [["--chunks", "7,9,5"], ["--chunks", "8", "--method", "blockwise", "--sigma", "8"]])
@pytest.mark.parametrize("output", ["out.nii", "out.zarr"])
def test_chunked_runs_give_the_whole_calls_bits(tmp_path, nifti, volume, options, output):
    zarr = pytest.importorskip("zarr")
    run = run_cli("denoise", nifti, tmp_path / output, "--dtype", "float64", "--quiet", *options)
    assert run.returncode == 0, run.stderr
    assert "chunks" in run.stdout and "local threads" in run.stdout
    v = volume.astype(np.float64)
    want = voxbox.voldenoise(v, 5, 1, 8.0, True) if "--sigma" in options else voxbox.voldenoise_local(v, 5, 1, True)
    if output.endswith(".zarr"):
        store = zarr.open_array(str(tmp_path / output), mode="r")
        got = store[:]
        assert np.array_equal(store.attrs["affine"], nib.load(nifti).affine)
    else:
        got = nib.load(tmp_path / output).get_fdata()
    assert np.array_equal(got, want)
    assert not [n for n in os.listdir(tmp_path) if n.startswith(".voxbox-")]


@pytest.mark.slow
def test_zarr_in_on_worker_processes_keeps_the_affine(tmp_path, nifti, volume):
    pytest.importorskip("distributed")
    zarr = pytest.importorskip("zarr")
    assert run_cli("denoise", nifti, tmp_path / "in.zarr", "--dtype", "float64", "--quiet").returncode == 0
    run = run_cli("denoise", tmp_path / "in.zarr", tmp_path / "out.nii", "--workers", "2",
                  "--chunks", "10", "--dtype", "float64")
    assert run.returncode == 0, run.stderr
    assert "2 worker processes" in run.stdout
    image = nib.load(tmp_path / "out.nii")
    assert np.array_equal(image.affine, nib.load(nifti).affine)
    first = zarr.open_array(str(tmp_path / "in.zarr"), mode="r")[:]
    assert np.array_equal(image.get_fdata(), voxbox.voldenoise_local(first, 5, 1, True))


@pytest.mark.parametrize("options, said", [
    (["--chunks", "0"], "--chunks 0"),
    (["--chunks", "4,4"], "--chunks 4,4"),
    (["--dtype", "int16"], "Zarr output is float32 or float64"),
    (["--method", "blockwise", "--sigma", "-1", "--workers", "1"], "invalidNoiseLevel"),
])
def test_chunked_refusals(tmp_path, nifti, options, said):
    run = run_cli("denoise", nifti, tmp_path / "out.zarr", *options)
    assert run.returncode == 2 and said in run.stderr and "Traceback" not in run.stderr
    assert not (tmp_path / "out.zarr").exists()


def test_ctrl_c_ends_with_130_and_writes_nothing(tmp_path, rng):
    import signal
    import time

    path = tmp_path / "big.nii"
    nib.save(nib.Nifti1Image((50 + 10 * rng.random((128, 128, 96))).astype(np.float32), AFFINE), path)
    out = tmp_path / "out.nii.gz"
    child = subprocess.Popen([sys.executable, "-m", "voxbox", "denoise", str(path), str(out), "--rician"],
                             stderr=subprocess.PIPE, text=True, preexec_fn=ctrl_c_as_in_a_terminal)
    try:
        time.sleep(3)
        child.send_signal(signal.SIGINT)
        _, err = child.communicate(timeout=120)
    finally:
        child.kill()
    assert child.returncode == 130, err
    assert "interrupted" in err
    assert sorted(os.listdir(tmp_path)) == [path.name]


@pytest.mark.parametrize("after, shares, shown", [
    (0.0, [0.25, 1.0], ["25.0%", "100.0%"]),
    (3600.0, [0.25, 1.0], []),  # a short call shows no bar
])
def test_progress_bar(after, shares, shown):
    import io

    from voxbox.cli import ProgressBar

    out = io.StringIO()
    bar = ProgressBar("voldenoise", after=after, out=out)
    for share in shares:
        bar(share)
    text = out.getvalue()
    assert [s for s in shown if s in text] == shown
    assert text.endswith("\n") == bool(shown)


@pytest.mark.parametrize("options, sigmas", [
    ([], None),
    (["--method", "blockwise"], "median"),  # one estimate for the series
    (["--method", "blockwise", "--sigma-per-volume", "--gaussian"], "each"),
    (["--chunks", "7,9,5"], None),  # chunk by chunk, mask and all
    pytest.param(["--method", "blockwise", "--sigma", "8", "--workers", "2", "--chunks", "9"], 8.0,
                 marks=pytest.mark.slow),
])
def test_a_series_is_denoised_volume_by_volume(tmp_path, rng, options, sigmas):
    volumes = [100 + 8 * rng.standard_normal((18, 16, 9)) for _ in range(2)]
    volumes[1] *= 2  # twice the noise in the second volume
    nib.save(nib.Nifti1Image(np.stack(volumes, axis=-1), AFFINE), tmp_path / "series.nii")
    mask = np.zeros((18, 16, 9), np.uint8)
    mask[3:12, 4:10, 2:8] = 1
    nib.save(nib.Nifti1Image(mask, AFFINE), tmp_path / "mask.nii")
    run = run_cli("denoise", tmp_path / "series.nii", tmp_path / "out.nii", "--search-radius", "2",
                  "--mask", tmp_path / "mask.nii", "--dtype", "float64", "--quiet", *options)
    assert run.returncode == 0, run.stderr
    got = nib.load(tmp_path / "out.nii").get_fdata()
    rician = "--gaussian" not in options
    estimates = [voxbox.estimate_noise(v, rician) for v in volumes]
    for k, v in enumerate(volumes):
        if sigmas is None:
            want = voxbox.voldenoise_local(v, 2, 1, rician, mask=mask)
        else:
            sigma = {"median": float(np.median(estimates)), "each": estimates[k]}.get(sigmas, sigmas)
            want = voxbox.voldenoise(v, 2, 1, sigma, rician, mask=mask)
        assert np.array_equal(got[..., k], want), k
    assert json.loads((tmp_path / "out.json").read_text())["parameters"]["volumes"] == 2


def test_sidecar_records_the_run_and_can_be_left_out(tmp_path, nifti):
    out = tmp_path / "out.nii.gz"
    run = run_cli("denoise", nifti, out, "--method", "blockwise", "--search-radius", "2", "--quiet")
    assert run.returncode == 0, run.stderr
    record = json.loads((tmp_path / "out.json").read_text())
    sigma = float(run.stderr.split()[4])
    assert record["voxbox_version"] == voxbox.__version__ and record["routine"] == "voldenoise"
    assert record["parameters"] == {"search_radius": 2, "block_radius": 1, "rician": True,
                                    "sigma": pytest.approx(sigma, rel=1e-5), "sigma_estimated": True,
                                    "volumes": 1, "dtype": "float32"}
    assert record["input"] == {"name": "in.nii.gz", "sha256": hashlib.sha256(nifti.read_bytes()).hexdigest()}
    assert datetime.datetime.fromisoformat(record["date"].replace("Z", "+00:00")).utcoffset().total_seconds() == 0
    (tmp_path / "out.json").unlink()
    assert run_cli("denoise", nifti, out, "--no-sidecar", "--quiet").returncode == 0
    assert sorted(os.listdir(tmp_path)) == ["in.nii.gz", "out.nii.gz"]
