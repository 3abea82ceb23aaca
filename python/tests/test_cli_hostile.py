"""python3 -m voxbox denoise against hostile input: nothing lost, nothing replaced that
it should not, and every refusal one line on stderr with exit status 2."""

import gzip
import json
import os
import re
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request

import numpy as np
import pytest

nib = pytest.importorskip("nibabel")
zarr = pytest.importorskip("zarr")
pytest.importorskip("dask")

from conftest import ctrl_c_as_in_a_terminal  # noqa: E402
from test_cli import run_cli  # noqa: E402


def _save(path, data, kind=None):
    nib.save((kind or nib.Nifti1Image)(data, np.eye(4)), path)


@pytest.fixture
def folder(tmp_path, rng):
    """Inputs of every kind, made once per test in tmp_path."""
    v = (100 + 8 * rng.standard_normal((12, 10, 6))).astype(np.float32)
    _save(tmp_path / "in.nii.gz", v)
    _save(tmp_path / "in.nii", v)
    _save(tmp_path / "many.nii", np.ones((40, 40, 32), np.float32))
    _save(tmp_path / "complex.nii", v.astype(np.complex64))
    with_nan = v.copy()
    with_nan[3, 4, 5] = np.nan
    _save(tmp_path / "nan.nii", with_nan)
    whole = (tmp_path / "in.nii").read_bytes()
    (tmp_path / "cut.nii").write_bytes(whole[: len(whole) // 2])
    packed = (tmp_path / "in.nii.gz").read_bytes()
    (tmp_path / "cut.nii.gz").write_bytes(packed[: len(packed) // 2])
    # A header that declares 30000^3 voxels in a file of a few kilobytes.
    header = nib.Nifti1Header()
    header.set_data_dtype(np.float32)
    header.set_data_shape((30000, 30000, 30000))
    block = header.binaryblock + bytes(4 + 17000)
    (tmp_path / "lie.nii").write_bytes(block)
    (tmp_path / "lie.nii.gz").write_bytes(gzip.compress(block))
    (tmp_path / "link.nii").symlink_to("in.nii")
    array = zarr.open_array(str(tmp_path / "in.zarr"), mode="w", shape=v.shape, dtype="float32")
    array[:] = v
    (tmp_path / "keep.zarr").mkdir()
    (tmp_path / "keep.zarr" / "thesis.tex").write_text("x\n")
    group = zarr.open_group(str(tmp_path / "group.zarr"), mode="w")
    group.create_array("other", shape=(2,), dtype="float64")
    (tmp_path / "empty.zarr").mkdir()
    (tmp_path / "folder.nii").mkdir()
    _save(tmp_path / "five.nii", np.ones((6, 6, 4, 2, 2), np.float32))
    _save(tmp_path / "small_mask.nii", np.ones((12, 10, 5), np.uint8))
    nib.save(nib.Nifti1Image(np.ones(v.shape, np.uint8), np.diag([2.0, 2.0, 2.0, 1.0])), tmp_path / "moved_mask.nii")
    (tmp_path / "in.json").write_text("{}\n")  # the input's own sidecar
    _save(tmp_path / "mask.nii", np.ones(v.shape, np.uint8))
    os.link(tmp_path / "mask.nii", tmp_path / "hard_mask.nii")
    (tmp_path / "here").symlink_to(".")
    (tmp_path / "taken.json").mkdir()
    os.mkfifo(tmp_path / "fifo.nii")
    return tmp_path


def _snapshot(root):
    """Every path under root with its bytes (None for folders and other non-files)."""
    found = {}
    for parent, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(parent, name)
            regular = os.path.isfile(path) and not os.path.islink(path)
            found[os.path.relpath(path, root)] = open(path, "rb").read() if regular else None
    return found


# (case, arguments, words of the message)
REFUSED = [
    ("Zarr OUT, a folder of other files", ["in.nii", "keep.zarr"], "not a plain Zarr array"),
    ("Zarr OUT, a group", ["in.nii", "group.zarr"], "not a plain Zarr array"),
    ("NIfTI OUT, a folder", ["in.nii", "folder.nii"], "not a regular file (a folder)"),
    ("OUT is IN", ["in.nii.gz", "in.nii.gz"], "is the input"),
    ("OUT is IN, chunked", ["in.nii.gz", "in.nii.gz", "--chunks", "8"], "is the input"),
    ("OUT is IN, Zarr", ["in.zarr", "in.zarr"], "is the input"),
    ("IN links to OUT", ["link.nii", "in.nii"], "is the input"),
    ("complex", ["complex.nii", "out.nii"], "voldenoise_local:invalidVolume"),
    ("complex, chunked", ["complex.nii", "out.nii", "--chunks", "8"], "voldenoise_local:invalidVolume"),
    ("NaN into int16", ["nan.nii", "out.nii", "--dtype", "int16"], "NaN or infinite"),
    ("NaN into uint8, chunked", ["nan.nii", "out.nii", "--dtype", "uint8", "--chunks", "8", "--gaussian"], "NaN or infinite"),
    ("cut off", ["cut.nii", "out.nii"], "cut off"),
    ("cut off, chunked", ["cut.nii", "out.nii", "--chunks", "8"], "cut off"),
    ("cut off gzip", ["cut.nii.gz", "out.nii"], "cannot read its data (Compressed file ended"),
    ("cut off gzip, chunked", ["cut.nii.gz", "out.nii", "--chunks", "8", "--gaussian"], "the run failed (EOFError"),
    ("lying header", ["lie.nii", "out.nii"], "30000x30000x30000"),
    ("lying header, chunked", ["lie.nii", "out.nii", "--chunks", "1000"], "30000x30000x30000"),
    ("lying gzip header, chunked", ["lie.nii.gz", "out.nii", "--chunks", "8"], "30000x30000x30000"),
    ("too many chunks", ["many.nii", "out.nii", "--chunks", "1"], "give larger --chunks"),
    ("scheduler without port", ["in.nii", "out.nii", "--scheduler", "notaurl"], "cannot connect"),
    ("scheduler of no scheme", ["in.nii", "out.nii", "--scheduler", "foo://x"], "cannot connect"),
    ("scheduler not there", ["in.nii", "out.nii", "--scheduler", "tcp://127.0.0.1:1"], "cannot connect"),
    ("IN a folder", ["folder.nii", "out.nii"], "not a NIfTI file (a folder)"),
    ("IN a named pipe", ["fifo.nii", "out.nii"], "not a NIfTI file (a named pipe)"),
    ("IN a device", [os.devnull, "out.nii"], "not a NIfTI file (a character device)"),
    ("missing Zarr", ["none.zarr", "out.nii"], "no such Zarr array"),
    ("Zarr IN an empty folder", ["empty.zarr", "out.nii"], "not a Zarr array"),
    ("5-D", ["five.nii", "out.nii"], "5-D volume (6x6x4x2x2)"),
    ("mask of another shape", ["in.nii", "out.nii", "--mask", "small_mask.nii"], "12x10x5 voxels"),
    ("mask of another affine", ["in.nii", "out.nii", "--mask", "moved_mask.nii"], "affine differs"),
    ("mask of another shape, chunked", ["in.nii", "out.nii", "--mask", "small_mask.nii", "--chunks", "8"],
     "12x10x5 voxels"),
    ("mask of a Zarr input", ["in.zarr", "out.nii", "--mask", "in.nii"], "applies to image files, not to Zarr input"),
    ("sidecar name a folder", ["in.nii", "taken.nii"], "taken.json: the sidecar's name is taken"),
    ("sidecar the input's", ["in.nii", "in.nii.gz"], "in.json: is the input's sidecar"),
    ("OUT is the mask", ["in.nii", "mask.nii", "--mask", "mask.nii"], "mask.nii: is the mask mask.nii"),
    ("OUT is the mask, chunked", ["in.nii", "mask.nii", "--mask", "mask.nii", "--chunks", "8"], "is the mask"),
    ("OUT is the mask by ./", ["in.nii", "./mask.nii", "--mask", "mask.nii"], "is the mask"),
    ("OUT is the mask through a linked folder", ["in.nii", "here/mask.nii", "--mask", "mask.nii"], "is the mask"),
    ("OUT a hard link of the mask", ["in.nii", "hard_mask.nii", "--mask", "mask.nii"], "is the mask"),
    ("sidecar the mask's", ["in.nii", "mask.nii.gz", "--mask", "mask.nii"], "mask.json: is the mask's sidecar"),
    ("sidecar the input's, not there yet", ["many.nii", "many.nii.gz"], "many.json: is the input's sidecar"),
    ("sidecar the input's, chunked", ["in.nii", "here/in.nii.gz", "--chunks", "8"], "is the input's sidecar"),
    ("noise map is OUT", ["in.nii", "out.nii", "--gaussian", "--noise-map", "./out.nii"],
     "names two outputs (OUT and --noise-map)"),
    ("residual is the input", ["in.nii", "out.nii", "--residual", "in.nii"], "is the input"),
    ("residual is the mask", ["in.nii", "out.nii", "--mask", "mask.nii", "--residual", "mask.nii"], "is the mask"),
    ("residual's sidecar OUT's", ["in.nii", "out.nii", "--residual", "out.nii.gz"],
     "out.json: names two outputs (OUT's sidecar and --residual's sidecar)"),
    ("maps of each other", ["in.nii", "out.nii", "--gaussian", "--residual", "m.nii", "--noise-map", "m.mgz"],
     "names two outputs"),
    ("Gaussian local map chunk by chunk", ["in.nii", "out.nii", "--chunks", "8", "--gaussian", "--noise-map", "n.nii"],
     "estimated on whole volumes only"),
    ("map as Zarr of integers", ["in.nii", "out.nii", "--residual", "r.zarr", "--dtype", "int16"],
     "r.zarr: Zarr output is float32 or float64"),
    ("map of no image name", ["in.nii", "out.nii", "--residual", "r.txt"], "r.txt: the name must end in"),
    ("MGH of an integer type", ["in.nii", "out.mgz", "--dtype", "int16"], "MGH output is float32, not int16"),
    ("noise-free, blockwise", ["many.nii", "out.nii", "--method", "blockwise"],
     "the estimated noise sigma is 0 (no noise found in the data); give the noise level with --sigma"),
    ("sigma with local", ["in.nii", "out.nii", "--method", "local", "--sigma", "5"],
     "--sigma applies to --method blockwise"),
    ("sigma per volume for local", ["in.nii", "out.nii", "--sigma-per-volume"], "--sigma-per-volume"),
    ("empty --chunks", ["in.nii", "out.nii", "--chunks", ""], "--chunks : give one size"),
    ("empty --scheduler", ["in.nii", "out.nii", "--scheduler", ""], "--scheduler : cannot connect"),
    ("empty --mask", ["in.nii", "out.nii", "--mask", ""], ": no such file"),
    ("no workers", ["in.nii", "out.nii", "--workers", "0"], "at least 1 worker"),
    ("workers and scheduler", ["in.nii", "out.nii", "--workers", "2", "--scheduler", "tcp://127.0.0.1:1"],
     "not allowed with argument --workers"),
    ("scheduler port beyond TCP's", ["in.nii", "out.nii", "--scheduler", "tcp://127.0.0.1:99999"],
     "port 99999 is not 1 to 65535"),
    ("dashboard without a cluster", ["in.nii", "out.nii", "--dashboard"], "--dashboard applies to --workers only"),
    ("dashboard of a running scheduler", ["in.nii", "out.nii", "--dashboard", "--scheduler", "tcp://127.0.0.1:1"],
     "runs elsewhere"),
    ("line break in a name", ["in\nput.nii", "out.nii"], "in\\nput.nii: no such file"),
    ("bad radius before a missing file", ["none.nii", "out.nii", "--block-radius", "-1"], "invalidBlockSize"),
]


@pytest.mark.parametrize("args, said", [c[1:] for c in REFUSED], ids=[c[0] for c in REFUSED])
def test_refused_with_one_line_and_nothing_touched(folder, monkeypatch, args, said):
    monkeypatch.chdir(folder)
    before = _snapshot(folder)
    run = run_cli("denoise", *args, "--quiet")
    assert run.returncode == 2, run.stderr
    assert len(run.stderr.splitlines()) == 1 and run.stderr.startswith("voxbox: error: "), run.stderr
    assert said in run.stderr and run.stdout == ""
    assert _snapshot(folder) == before


@pytest.mark.parametrize("argv, hidden, said", [
    (["in.nii", "--", "--"], None, "argument OUT: give a file name"),  # Python 3.11 reads this -- as []
    (["in\0put.nii", "out.nii"], None, "in\\x00put.nii: a file name cannot hold a NUL"),
    (["in.nii", "out.nii", "--workers", "1", "--dashboard"], "bokeh", "--dashboard needs bokeh: pip install bokeh"),
], ids=["a second --", "NUL in a name", "dashboard without bokeh"])
def test_refused_in_process(folder, monkeypatch, capsys, argv, hidden, said):
    # What no command line of a shell can hold, or a module made missing: main() called here.
    from voxbox.cli import main

    monkeypatch.chdir(folder)
    if hidden:
        monkeypatch.setitem(sys.modules, hidden, None)  # import fails as for a package not installed
    before = _snapshot(folder)
    assert main(["denoise", *argv]) == 2
    err = capsys.readouterr().err
    assert len(err.splitlines()) == 1 and err.startswith("voxbox: error: ") and said in err, err
    assert _snapshot(folder) == before


@pytest.mark.parametrize("name, data, kind, options", [
    ("wide.nii", np.ones((40000, 2, 2), np.float32), "Nifti2Image", []),  # beyond NIfTI-1's extents
    ("wide.nii", np.ones((40000, 2, 2), np.float32), "Nifti2Image", ["--chunks", "20000"]),
    ("line.nii", np.arange(20, dtype=np.float32), "Nifti1Image", ["--chunks", "8"]),
    ("slice.nii", np.ones((20, 18), np.float32), "Nifti1Image", ["--chunks", "8"]),
    ("slice.nii", np.ones((20, 18), np.float32), "Nifti1Image", ["--chunks", "99999999999999999999"]),
])
def test_formats_and_shapes_kept(tmp_path, name, data, kind, options):
    _save(tmp_path / name, data, getattr(nib, kind))
    run = run_cli("denoise", tmp_path / name, tmp_path / ("out" + name), "--quiet", *options)
    assert run.returncode == 0, run.stderr
    out = nib.load(tmp_path / ("out" + name))
    assert type(out).__name__ == kind and out.shape == data.shape


def test_a_plain_zarr_array_is_replaced(folder):
    before = zarr.open_array(str(folder / "in.zarr"), mode="r")[:]
    _save(folder / "small.nii", np.ones((4, 4, 4), np.float32))
    run = run_cli("denoise", folder / "small.nii", folder / "in.zarr", "--quiet")
    assert run.returncode == 0, run.stderr
    assert zarr.open_array(str(folder / "in.zarr"), mode="r").shape == (4, 4, 4) != before.shape
    assert not [n for n in os.listdir(folder) if n.startswith(".voxbox-")]


@pytest.mark.parametrize("links", [True, False], ids=["hard links", "no hard links"])
@pytest.mark.parametrize("taken", ["out.json", "res.nii"])
def test_a_failed_publish_keeps_what_was_there(folder, monkeypatch, capsys, links, taken):
    # A name taken by a non-empty folder after the checks: the output put in place before it is
    # put back, the old OUT and sidecar kept, no temporary left.
    from voxbox import cli
    from voxbox.cli import _run

    monkeypatch.chdir(folder)
    (folder / "out.nii").write_bytes(b"old output")
    (folder / "out.json").write_text('{"old": true}\n')
    run = _run.denoise_in_memory

    def then_taken(*args, **kwargs):
        found = run(*args, **kwargs)
        os.remove(taken)
        os.makedirs(os.path.join(taken, "thesis"))
        return found

    monkeypatch.setattr(_run, "denoise_in_memory", then_taken)
    if not links:
        monkeypatch.setattr(os, "link", lambda *a, **k: (_ for _ in ()).throw(PermissionError(1, "no")))
    (folder / "res.nii").write_bytes(b"old residual")
    before = {n: b for n, b in _snapshot(folder).items() if n != taken and not n.startswith(taken + "/")}
    assert cli.main(["denoise", "in.nii", "out.nii", "--residual", "res.nii", "--quiet"]) == 2
    err = capsys.readouterr().err
    assert err == f"voxbox: error: {taken}: cannot write (its name is taken by a folder)\n", err
    after = {n: b for n, b in _snapshot(folder).items() if n != taken and not n.startswith(taken + "/")}
    assert after == before
    assert os.listdir(folder / taken) == ["thesis"]


@pytest.mark.parametrize("signum, status, said", [(signal.SIGTERM, 143, "voxbox: terminated"),
                                                  (signal.SIGHUP, 129, "voxbox: terminated (hangup)")])
def test_stopped_in_memory_leaves_nothing(tmp_path, rng, signum, status, said):
    status_seen, err = _stopped(tmp_path, rng, ["out.nii"], signum)
    assert (status_seen, err.strip()) == (status, said)
    assert sorted(os.listdir(tmp_path)) == ["big.nii"]  # no output, no sidecar, no temporary


def test_ctrl_c_while_loading_ends_in_one_line(monkeypatch, capsys):
    # Ctrl-C while the command line's modules are imported, as in the first half second of a run.
    import voxbox.__main__ as entry

    class Interrupting:
        def find_spec(self, name, path=None, target=None):
            if name == "voxbox.cli":
                raise KeyboardInterrupt
            return None

    monkeypatch.delitem(sys.modules, "voxbox.cli", raising=False)
    monkeypatch.setattr(sys, "meta_path", [Interrupting(), *sys.meta_path])
    assert entry.main() == 130
    assert capsys.readouterr().err.strip() == "voxbox: interrupted"


@pytest.mark.parametrize("name", [b"in\nput.nii", b"in\x1b[2Jput.nii", b"in\xffput.nii", b"in\xe9put.nii"],
                         ids=["line break", "escape sequence", "not UTF-8", "Latin-1"])
def test_names_of_any_bytes_keep_output_lines_and_sidecar_valid(folder, name):
    os.link(folder / "in.nii", os.path.join(os.fsencode(folder), name))
    out = name.replace(b"in", b"out", 1)
    run = subprocess.run([sys.executable, "-m", "voxbox", "denoise", name, out, "--quiet"], cwd=folder,
                         capture_output=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert len(run.stdout.splitlines()) == 1 and b"\x1b" not in run.stdout
    sidecar = os.path.join(os.fsencode(folder), out.replace(b".nii", b".json"))
    record = json.loads(open(sidecar, "rb").read().decode("utf-8"))  # valid UTF-8 JSON text
    texts = [*record["Sources"], record["GeneratedBy"][0]["CommandLine"], record["input"]["name"]]
    assert not [t for t in texts if any(0xD800 <= ord(c) < 0xE000 for c in t)], texts
    assert os.fsdecode(name).encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace") \
        in record["Sources"]


def _stopped(tmp_path, rng, args, signum, group=False):
    """Runs the command on a volume that takes seconds, sends signum, returns (status, stderr).
    One thread a call, so that the run lasts seconds however many cores the machine has."""
    path = tmp_path / "big.nii"
    _save(path, (50 + 10 * rng.random((128, 128, 96))).astype(np.float32))
    child = subprocess.Popen([sys.executable, "-m", "voxbox", "denoise", str(path), *args, "--rician",
                              "--threads", "1", "--quiet"], cwd=tmp_path, stderr=subprocess.PIPE, text=True,
                             start_new_session=group, preexec_fn=ctrl_c_as_in_a_terminal)
    try:
        time.sleep(8 if group else 3)
        (os.killpg if group else os.kill)(child.pid, signum)
        _, err = child.communicate(timeout=120)
    finally:
        child.kill()
    return child.returncode, err


def test_sigterm_leaves_no_temporary_store(tmp_path, rng):
    # SIGTERM once the run has staged its store and is computing into it, however long the
    # start took on a busy machine; the run has seconds of work left then.
    path = tmp_path / "big.nii"
    _save(path, (50 + 10 * rng.random((128, 128, 96))).astype(np.float32))
    child = subprocess.Popen([sys.executable, "-m", "voxbox", "denoise", str(path), "out.zarr", "--chunks", "64",
                              "--rician", "--quiet"], cwd=tmp_path, stderr=subprocess.PIPE, text=True,
                             preexec_fn=ctrl_c_as_in_a_terminal)
    def computing():
        # The store with its metadata in it: the run knows it for one of its own by then.
        stores = [tmp_path / n for n in os.listdir(tmp_path) if n.startswith(".voxbox-") and n.endswith(".zarr")]
        return any(s.is_dir() and any(s.iterdir()) for s in stores)

    try:
        while child.poll() is None and not computing():
            time.sleep(0.01)
        child.send_signal(signal.SIGTERM)
        _, err = child.communicate(timeout=300)
    finally:
        child.kill()
    assert (child.returncode, err.strip()) == (143, "voxbox: terminated")
    assert sorted(os.listdir(tmp_path)) == ["big.nii"]


@pytest.mark.slow
def test_ctrl_c_to_a_local_cluster_ends_in_one_line(tmp_path, rng):
    # Ctrl-C in a terminal reaches the whole process group, workers included.
    status, err = _stopped(tmp_path, rng, ["out.zarr", "--chunks", "64", "--workers", "2"],
                           signal.SIGINT, group=True)
    assert (status, err.strip()) == (130, "voxbox: interrupted")
    assert sorted(os.listdir(tmp_path)) == ["big.nii"]


def _listening(pid):
    """The local addresses (hex, as /proc/net/tcp gives them) and ports of the process's listening
    sockets."""
    sockets = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            sockets.add(target[8:-1])
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        for line in open(table).read().splitlines()[1:]:
            fields = line.split()
            if fields[3] == "0A" and fields[9] in sockets:  # 0A: LISTEN
                address, port = fields[1].split(":")
                found.append((address, int(port, 16)))
    return found


def _status_page(client):
    """The HTTP status of the dashboard's page on the scheduler's HTTP port."""
    port = client.scheduler_info()["services"]["dashboard"]
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/status", timeout=60) as page:
            return page.status
    except urllib.error.HTTPError as e:
        return e.code


@pytest.mark.slow
@pytest.mark.parametrize("dashboard", [False, True], ids=["plain", "dashboard"])
def test_the_local_cluster_listens_on_loopback_only(capsys, dashboard):
    from voxbox.cli._cluster import scheduler

    if dashboard:
        pytest.importorskip("bokeh")
    loopback = {"0100007F", "00000000000000000000000001000000"}  # 127.0.0.1, ::1
    with scheduler(2, None, dashboard) as client:
        pids = [os.getpid(), *client.run(os.getpid).values()]
        workers = client.scheduler_info()["workers"]
        addresses = [client.scheduler.address, *workers, *(w["nanny"] for w in workers.values())]
        listening = [a for pid in pids for a in _listening(pid)]
        served = client.dashboard_link
        status = _status_page(client) if dashboard else None
    assert all(a.startswith("tcp://127.0.0.1:") for a in addresses), addresses
    assert listening and {a for a, _ in listening} <= loopback, listening
    if dashboard:
        assert status == 200
    else:  # no HTTP server at all: the only ports are the nodes' own
        assert {p for _, p in listening} <= {int(a.rsplit(":", 1)[1]) for a in addresses}, listening
    said = capsys.readouterr().err
    if dashboard:
        assert said == f"voxbox: dashboard at {served}\n"
        port = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/status", served)
        assert port and int(port[1]) in {p for _, p in listening}, (served, listening)  # among those checked
    else:
        assert said == ""


@pytest.mark.slow
def test_relative_input_on_a_running_scheduler(folder, monkeypatch):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, host="127.0.0.1",
                                  dashboard_address=None) as cluster:
        monkeypatch.chdir(folder)  # after the worker started in another folder
        run = run_cli("denoise", "in.nii", "out.nii", "--scheduler", cluster.scheduler_address, "--quiet")
    assert run.returncode == 0, run.stderr
    assert nib.load(folder / "out.nii").shape == (12, 10, 6)


@pytest.mark.parametrize("command", [["-m", "voxbox"], ["-c", "import sys; sys.argv[0] = 'voxbox'; "
                                                        "from voxbox.__main__ import main; main()"]],
                         ids=["python -m voxbox", "the voxbox script"])
def test_ctrl_c_while_the_package_loads_ends_in_one_line(tmp_path, command):
    # Ctrl-C while NumPy and the extension load: a finder stands in for the key press.
    (tmp_path / "sitecustomize.py").write_text(
        "import sys\n"
        "class Interrupting:\n"
        "    def find_spec(self, name, path=None, target=None):\n"
        "        if name == 'voxbox._errors':\n"
        "            raise KeyboardInterrupt\n"
        "sys.meta_path.insert(0, Interrupting())\n")
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(tmp_path), os.environ.get("PYTHONPATH", "")])}
    run = subprocess.run([sys.executable, *command, "--version"], env=env, capture_output=True, text=True,
                         timeout=120)
    assert (run.returncode, run.stderr.strip()) == (130, "voxbox: interrupted")
    # A program's own import gets the KeyboardInterrupt.
    run = subprocess.run([sys.executable, "-c", "import voxbox"], env=env, capture_output=True, text=True,
                         timeout=120)
    assert run.returncode != 0 and "KeyboardInterrupt" in run.stderr
