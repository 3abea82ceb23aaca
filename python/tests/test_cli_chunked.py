"""The command line's chunked runs (voxbox._cli_chunked): what they check before the first
chunk, and how they stop."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest

nib = pytest.importorskip("nibabel")
zarr = pytest.importorskip("zarr")
pytest.importorskip("dask")

from conftest import ctrl_c_as_in_a_terminal  # noqa: E402
from test_cli import run_cli  # noqa: E402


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
