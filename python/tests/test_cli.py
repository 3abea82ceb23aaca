"""python3 -m voxbox denoise on small NIfTI files written here."""

import datetime
import hashlib
import inspect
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
    (["--sigma", "8", "--search-radius", "3"], lambda v: voxbox.voldenoise(v, 3, 1, 8.0, True)),  # sigma: blockwise
    (["--threads", "3"], lambda v: voxbox.voldenoise_local(v, 5, 1, True)),
    (["--method", "grouped", "--sigma", "8", "--threads", "2"], lambda v: voxbox.voldenoise_grouped(v, 8.0, True)),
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
    surface = tmp_path / "surface.gii"
    nib.save(nib.gifti.GiftiImage(darrays=[nib.gifti.GiftiDataArray(np.ones(3, np.float32))]), surface)
    return {
        "missing file": ["denoise", tmp_path / "none.nii", "OUT"],
        "not NIfTI": ["denoise", text, "OUT"],
        "not a volume": ["denoise", surface, "OUT"],
        "5-D": ["denoise", five, "OUT"],
        "no folder": ["denoise", nifti, tmp_path / "no" / "out.nii"],
        "output name": ["denoise", nifti, tmp_path / "out.img"],
        "blockwise on chunks without sigma": ["denoise", nifti, "OUT", "--method", "blockwise", "--chunks", "8"],
        "sigma for local": ["denoise", nifti, "OUT", "--method", "local", "--sigma", "3"],
        "bad sigma": ["denoise", nifti, "OUT", "--method", "blockwise", "--sigma", "-1"],
        "bad radius": ["denoise", nifti, "OUT", "--search-radius", "-2"],
        "unknown method": ["denoise", nifti, "OUT", "--method", "fast"],
        "search radius for grouped": ["denoise", nifti, "OUT", "--method", "grouped", "--search-radius", "5"],
        "block radius for grouped": ["denoise", nifti, "OUT", "--method", "grouped", "--block-radius", "1"],
        "grouped on chunks without sigma": ["denoise", nifti, "OUT", "--method", "grouped", "--chunks", "8"],
        "sigma beyond grouped's": ["denoise", nifti, "OUT", "--method", "grouped", "--sigma", "1e200"],
        "not a number": ["denoise", nifti, "OUT", "--block-radius", "one"],
        "no command": [],
        "unknown command": ["smooth", nifti, "OUT"],
    }


BAD = ["missing file", "not NIfTI", "not a volume", "5-D", "no folder", "output name",
       "blockwise on chunks without sigma", "sigma for local", "bad sigma", "bad radius", "unknown method",
       "search radius for grouped", "block radius for grouped", "grouped on chunks without sigma",
       "sigma beyond grouped's", "not a number", "no command",
       "unknown command"]


@pytest.mark.parametrize("case", BAD)
def test_bad_input_one_line_status_2_no_output(tmp_path, nifti, case):
    args = [tmp_path / "out.nii.gz" if a == "OUT" else a for a in _bad_inputs(tmp_path, nifti)[case]]
    before = set(os.listdir(tmp_path))
    run = run_cli(*args)
    assert run.returncode == 2
    assert len(run.stderr.splitlines()) == 1 and run.stderr.startswith("voxbox: error: ")
    assert "Traceback" not in run.stderr and run.stdout == ""
    assert set(os.listdir(tmp_path)) == before


@pytest.mark.parametrize("method, call", [
    ("blockwise", lambda v, sigma, rician: voxbox.voldenoise(v, 5, 1, sigma, rician)),
    ("grouped", lambda v, sigma, rician: voxbox.voldenoise_grouped(v, sigma, rician)),
])
@pytest.mark.parametrize("model", ["--gaussian", "--rician"])
def test_without_sigma_the_estimate_is_used(tmp_path, nifti, volume, method, call, model):
    out = tmp_path / "out.nii"
    run = run_cli("denoise", nifti, out, "--method", method, model, "--dtype", "float64", "--quiet")
    assert run.returncode == 0, run.stderr
    v = volume.astype(np.float64)
    rician = model == "--rician"
    sigma = voxbox.estimate_noise(v, rician)
    assert run.stderr == f"voxbox: estimated noise sigma {sigma:.6g} ({model[2:]})\n"
    assert f"sigma={sigma:g}" in run.stdout
    assert np.array_equal(nib.load(out).get_fdata(), call(v, sigma, rician))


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
    for option in ("--method", "grouped", "--sigma", "--rician", "--gaussian", "--search-radius", "--block-radius",
                   "--dtype", "--mask", "--sigma-per-volume", "--no-sidecar", "--dashboard", "--threads"):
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
    assert run_cli("denoise", nifti, tmp_path / "first.zarr", "--dtype", "float64", "--quiet").returncode == 0
    run = run_cli("denoise", tmp_path / "first.zarr", tmp_path / "out.nii", "--workers", "2",
                  "--chunks", "10", "--dtype", "float64")
    assert run.returncode == 0, run.stderr
    assert "2 worker processes" in run.stdout
    image = nib.load(tmp_path / "out.nii")
    assert np.array_equal(image.affine, nib.load(nifti).affine)
    first = zarr.open_array(str(tmp_path / "first.zarr"), mode="r")[:]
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


@pytest.mark.parametrize("method", [["--rician"], ["--method", "grouped", "--sigma", "10"]])
def test_ctrl_c_ends_with_130_and_writes_nothing(tmp_path, rng, method):
    import signal
    import time

    path = tmp_path / "big.nii"
    nib.save(nib.Nifti1Image((50 + 10 * rng.random((128, 128, 96))).astype(np.float32), AFFINE), path)
    out = tmp_path / "out.nii.gz"
    # On one thread, so that the run lasts seconds however many cores the machine has.
    child = subprocess.Popen([sys.executable, "-m", "voxbox", "denoise", str(path), str(out), *method,
                              "--threads", "1"],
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
    (0.0, [0.05, 0.1, 0.15, 0.35, 1.0], ["10% done", "30% done", "100% done"]),  # a line a tenth
    (3600.0, [0.25, 1.0], []),  # a short call shows nothing
])
def test_progress_off_a_terminal_in_lines(after, shares, shown):
    import io

    from voxbox.cli._progress import LineProgress

    out = io.StringIO()
    bar = LineProgress("voldenoise", after=after, out=out)
    for share in shares:
        bar(share)
    lines = out.getvalue().splitlines()
    assert [line.split(" ", 2)[2].split(",")[0] for line in lines] == shown
    assert "\r" not in out.getvalue()


@pytest.mark.parametrize("terminal, quiet, kind", [(True, False, "TerminalBar"), (False, False, "LineProgress"),
                                                   (True, True, "NoneType")])
def test_progress_on_a_terminal_shows_the_time_left(terminal, quiet, kind):
    import io

    from voxbox.cli._progress import progress

    if kind == "TerminalBar":
        pytest.importorskip("tqdm")
    out = io.StringIO()
    out.isatty = lambda: terminal
    with progress("voldenoise", quiet, out=out) as bar:
        assert type(bar).__name__ == kind
        if bar is not None and terminal:
            bar.bar.delay = 0  # shown at once
            bar(0.5)
            bar(1.0)
    if kind == "TerminalBar":
        assert "100%" in out.getvalue() and "<" in out.getvalue()  # elapsed<remaining


def _two_volumes(tmp_path, rng):
    """The volumes of tmp_path/series.nii, written here: the second with twice the noise."""
    volumes = [100 + 8 * rng.standard_normal((18, 16, 9)) for _ in range(2)]
    volumes[1] *= 2
    nib.save(nib.Nifti1Image(np.stack(volumes, axis=-1), AFFINE), tmp_path / "series.nii")
    return volumes


@pytest.mark.parametrize("options, sigmas", [
    ([], None),
    (["--method", "blockwise"], "median"),  # one estimate for the series
    (["--method", "blockwise", "--sigma-per-volume", "--gaussian"], "each"),
    (["--chunks", "7,9,5"], None),  # chunk by chunk, mask and all
    pytest.param(["--method", "blockwise", "--sigma", "8", "--workers", "2", "--chunks", "9"], 8.0,
                 marks=pytest.mark.slow),
])
def test_a_series_is_denoised_volume_by_volume(tmp_path, rng, options, sigmas):
    volumes = _two_volumes(tmp_path, rng)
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


@pytest.mark.parametrize("options, sigmas", [
    ([], "median"),
    (["--sigma-per-volume", "--gaussian"], "each"),
    (["--sigma", "8"], 8.0),
])
def test_a_series_by_the_grouped_method_with_its_maps_and_sidecar(tmp_path, rng, options, sigmas):
    volumes = _two_volumes(tmp_path, rng)
    run = run_cli("denoise", tmp_path / "series.nii", tmp_path / "out.nii", "--method", "grouped", "--dtype",
                  "float64", "--quiet", "--noise-map", tmp_path / "noise.nii", "--residual", tmp_path / "res.nii",
                  *options)
    assert run.returncode == 0, run.stderr
    out, noise, residual = (nib.load(tmp_path / n).get_fdata() for n in ("out.nii", "noise.nii", "res.nii"))
    rician = "--gaussian" not in options
    estimates = [voxbox.estimate_noise(v, rician) for v in volumes]
    for k, v in enumerate(volumes):
        sigma = {"median": float(np.median(estimates)), "each": estimates[k]}.get(sigmas, sigmas)
        assert np.array_equal(out[..., k], voxbox.voldenoise_grouped(v, sigma, rician)), k
        assert (noise[..., k] == sigma).all() and np.array_equal(residual[..., k], v - out[..., k])
    parameters = json.loads((tmp_path / "out.json").read_text())["VoxboxParameters"]
    assert {k: parameters[k] for k in ("routine", "method", "block_size", "step", "search_radius", "group_size",
                                       "sigma_estimated", "volumes")} == {
        "routine": "voldenoise_grouped", "method": "grouped", "block_size": 4, "step": 3, "search_radius": 5,
        "group_size": 32, "sigma_estimated": sigmas != 8.0, "volumes": 2}
    assert "block_radius" not in parameters and parameters["pilot"].startswith("voldenoise(")
    noise_record = json.loads((tmp_path / "noise.json").read_text())
    assert noise_record["Description"].startswith("Noise standard deviation voldenoise_grouped used, constant")


def test_sidecar_records_the_run_and_can_be_left_out(tmp_path, nifti):
    out = tmp_path / "out.nii.gz"
    # The input's own sidecar: its fields are carried over, but not over the keys voxbox sets.
    (tmp_path / "in.json").write_text(json.dumps({"RepetitionTime": 2.3, "EchoTime": 0.0029,
                                                  "Description": "theirs", "Sources": ["bids::raw"]}))
    run = run_cli("denoise", nifti, out, "--method", "blockwise", "--search-radius", "2", "--quiet")
    assert run.returncode == 0, run.stderr
    record = json.loads((tmp_path / "out.json").read_text())
    sigma = float(run.stderr.split()[4])
    digest = hashlib.sha256(nifti.read_bytes()).hexdigest()
    assert record["RepetitionTime"] == 2.3 and record["EchoTime"] == 0.0029
    assert record["Description"].startswith("Denoised with non-local means by voxbox's voldenoise (")
    assert record["Sources"] == ["in.nii.gz"]
    generated = record["GeneratedBy"]
    assert [g["Name"] for g in generated] == ["voxbox"] and generated[0]["Version"] == voxbox.__version__
    assert generated[0]["CommandLine"] == f"voxbox denoise {nifti} {out} --method blockwise --search-radius 2 --quiet"
    assert record["VoxboxParameters"] == {
        "routine": "voldenoise", "method": "blockwise", "search_radius": 2, "block_radius": 1, "rician": True,
        "sigma": pytest.approx(sigma, rel=1e-5), "sigma_estimated": True, "volumes": 1, "dtype": "float32",
        "input_sha256": digest}
    # voxbox 0.2's keys, kept for one more release
    assert record["voxbox_version"] == voxbox.__version__ and record["routine"] == "voldenoise"
    assert record["parameters"] == {"search_radius": 2, "block_radius": 1, "rician": True,
                                    "sigma": pytest.approx(sigma, rel=1e-5), "sigma_estimated": True,
                                    "volumes": 1, "dtype": "float32"}
    assert record["input"] == {"name": "in.nii.gz", "sha256": digest}
    assert datetime.datetime.fromisoformat(record["date"].replace("Z", "+00:00")).utcoffset().total_seconds() == 0
    (tmp_path / "out.json").unlink()
    assert run_cli("denoise", nifti, out, "--no-sidecar", "--quiet").returncode == 0
    assert sorted(os.listdir(tmp_path)) == ["in.json", "in.nii.gz", "out.nii.gz"]


@pytest.mark.parametrize("theirs", ["[1, 2]", "{\"EchoTime\": NaN}", "not JSON", b"\xff\xfe"])
def test_an_unreadable_input_sidecar_carries_nothing(tmp_path, nifti, theirs):
    path = tmp_path / "in.json"
    path.write_bytes(theirs if isinstance(theirs, bytes) else theirs.encode())
    run = run_cli("denoise", nifti, tmp_path / "out.nii", "--quiet")
    assert run.returncode == 0, run.stderr
    assert run.stderr.startswith(f"voxbox: note: {path}: not read (") and len(run.stderr.splitlines()) == 1
    assert "EchoTime" not in json.loads((tmp_path / "out.json").read_text())


@pytest.mark.parametrize("argv", [["--version"], ["--version", "denoise", "a.nii", "b.nii"],
                                  ["denoise", "a.nii", "b.nii", "--version"], ["denoise", "--version"]])
def test_version(argv):
    run = run_cli(*argv)
    assert (run.returncode, run.stdout, run.stderr) == (0, f"voxbox {voxbox.__version__}\n", "")


@pytest.mark.parametrize("name, kind, out", [
    ("in.mgz", "MGHImage", "out.nii.gz"),
    ("in.img", "Nifti1Pair", "out.mgz"),
    ("in.hdr", "AnalyzeImage", "out.mgh"),
    ("in.nii", "Nifti2Image", "out.mgz"),
    ("in.mgh", "MGHImage", "out.mgz"),
])
def test_formats_nibabel_reads_and_writes(tmp_path, volume, name, kind, out):
    nib.save(getattr(nib, kind)(volume, AFFINE), tmp_path / name)
    run = run_cli("denoise", tmp_path / name, tmp_path / out, "--quiet")
    assert run.returncode == 0, run.stderr
    image = nib.load(tmp_path / out)
    assert type(image).__name__ == ("MGHImage" if out.endswith((".mgz", ".mgh")) else "Nifti1Image")
    assert np.allclose(image.affine, nib.load(tmp_path / name).affine)  # Analyze's own holds no rotation
    assert np.array_equal(image.get_fdata(), voxbox.voldenoise_local(volume.astype(np.float64), 5, 1, True)
                          .astype(np.float32))
    assert json.loads((tmp_path / "out.json").read_text())["Sources"] == [name]


def _noise_of(volume, method, mask):
    """The noise map the command line writes, by the routines."""
    if method == "local-rician":
        return voxbox.voldenoise_local(volume, 2, 1, True, mask=mask, noise_map=True)[1]
    sigma = 8.0 if method == "blockwise" else voxbox.estimate_noise(volume, False)
    return np.where(mask != 0, sigma, 0.0) if mask is not None else np.full(volume.shape, sigma)


@pytest.mark.parametrize("options, method", [
    (["--sigma", "8"], "blockwise"),
    (["--gaussian"], "local-gaussian"),
    ([], "local-rician"),
])
@pytest.mark.parametrize("masked", [False, True])
def test_noise_map_and_residual(tmp_path, nifti, volume, options, method, masked):
    if method == "local-rician" and "noise_map" not in inspect.signature(voxbox.voldenoise_local).parameters:
        pytest.skip("this build has no per-voxel noise map")
    v = volume.astype(np.float64)
    mask = None
    if masked:
        mask = np.zeros(v.shape, np.uint8)
        mask[4:15, 3:12, 2:8] = 1
        nib.save(nib.Nifti1Image(mask, nib.load(nifti).affine), tmp_path / "mask.nii")
        options = options + ["--mask", tmp_path / "mask.nii"]
    run = run_cli("denoise", nifti, tmp_path / "out.nii", "--search-radius", "2", "--dtype", "float64", "--quiet",
                  "--noise-map", tmp_path / "noise.nii.gz", "--residual", tmp_path / "res.nii", *options)
    assert run.returncode == 0, run.stderr
    out = nib.load(tmp_path / "out.nii").get_fdata()
    assert np.array_equal(nib.load(tmp_path / "res.nii").get_fdata(), v - out)
    assert np.array_equal(nib.load(tmp_path / "noise.nii.gz").get_fdata(), _noise_of(v, method, mask))
    for name in ("noise", "res"):
        record = json.loads((tmp_path / f"{name}.json").read_text())
        assert record["Sources"][0] == "in.nii.gz" and record["Description"]
        assert "voxbox_version" not in record  # the old keys stay on OUT's sidecar only
    assert "noise map" in run.stdout and "residual" in run.stdout


@pytest.mark.parametrize("options, method", [
    (["--method", "blockwise", "--sigma-per-volume", "--gaussian"], "blockwise"),
    ([], "local-rician"),
])
def test_noise_map_of_a_series_per_volume(tmp_path, rng, options, method):
    if method == "local-rician" and "noise_map" not in inspect.signature(voxbox.voldenoise_local).parameters:
        pytest.skip("this build has no per-voxel noise map")
    volumes = [100 + s * rng.standard_normal((12, 10, 6)) for s in (4, 9)]
    nib.save(nib.Nifti1Image(np.stack(volumes, axis=-1), AFFINE), tmp_path / "series.nii")
    run = run_cli("denoise", tmp_path / "series.nii", tmp_path / "out.nii", "--search-radius", "2",
                  "--dtype", "float64", "--quiet", "--noise-map", tmp_path / "noise.nii", *options)
    assert run.returncode == 0, run.stderr
    out, noise = (nib.load(tmp_path / n).get_fdata() for n in ("out.nii", "noise.nii"))
    assert noise.shape == (12, 10, 6, 2)
    for k, v in enumerate(volumes):
        if method == "blockwise":
            assert (noise[..., k] == voxbox.estimate_noise(v, False)).all()
        else:
            want = voxbox.voldenoise_local(v, 2, 1, True, noise_map=True)
            assert np.array_equal(out[..., k], want[0]) and np.array_equal(noise[..., k], want[1])
