"""Fuzzes the command line's argument handling: `python -m voxbox` argument lists
made from the fuzzer's bytes.

    nice -n 10 python fuzz/python/fuzz_cli.py -runs=1000000          # the options
    FUZZ_CLI=run python fuzz/python/fuzz_cli.py -runs=20000          # whole runs

with voxbox, atheris and the `dask` extra importable (PYTHONPATH=build/python
for a CMake build), bokeh too for --dashboard's accepted paths; any further
arguments are libFuzzer's (-max_total_time=S, a corpus folder, ...).

FUZZ_CLI=options (the default) calls voxbox.cli.options, the parse and the
checks that run before any file is opened: about 0.2 ms a call, 1.2 ms of
CPU under atheris, whose coverage includes argparse's (10^6 calls took 20
minutes of CPU, 35 on a shared 2-core machine). Each call must return the
options, or be refused in one line: Refused (argparse's refusals included)
or VoxboxError (radii, sigma), whose line main() prints must be one line;
--help may exit with status 0. Any other exception is a finding.

FUZZ_CLI=run calls voxbox.cli.main on a tiny NIfTI volume in a scratch
folder, NIfTI I/O and dask's planning included: several milliseconds a call
under atheris. A run must end with status 0 or 2 and leave its input as it
was. Argument lists whose options pass with --workers or --scheduler are left
out (a cluster takes seconds to start, an address seconds to time out). Its
scratch folder, voxbox-fuzz-cli-PID in the temporary folder, is left behind
(libFuzzer ends the process): remove it after the run.
"""

import contextlib
import io
import os
import shutil
import sys
import tempfile

import atheris

MODE = os.environ.get("FUZZ_CLI", "options")

with atheris.instrument_imports():
    import numpy as np

    from voxbox import VoxboxError, cli
    from voxbox.cli._common import Refused

    if MODE == "run":
        import nibabel as nib

# The names of both modes; only whole runs create the folder.
SCRATCH = os.path.join(tempfile.gettempdir(), f"voxbox-fuzz-cli-{os.getpid()}")
IN = os.path.join(SCRATCH, "in.nii.gz")
FLAT = os.path.join(SCRATCH, "flat.nii")

PATHS = [IN, FLAT, os.path.join(SCRATCH, "out.nii.gz"), os.path.join(SCRATCH, "out.nii"),
         os.path.join(SCRATCH, "out.zarr"), os.path.join(SCRATCH, "out.zarr/"),
         os.path.join(SCRATCH, "out.mgz"), os.path.join(SCRATCH, "in.json"), os.path.join(SCRATCH, ".", "in.nii.gz"),
         os.path.join(SCRATCH, "missing.nii"), SCRATCH, "/dev/null", os.path.join(SCRATCH, "out.txt"),
         "", "-", "a\nb.nii", "nul\0.nii"]
OPTIONS = ["--method", "--sigma", "--sigma-per-volume", "--rician", "--gaussian", "--search-radius",
           "--block-radius", "--dtype", "--mask", "--noise-map", "--residual", "--no-sidecar", "--quiet",
           "--threads", "--chunks", "--workers", "--scheduler", "--dashboard", "--help", "-h", "--version",
           "--bogus", "--s", "--w", "--sig", "--thr", "--"]
VALUES = ["local", "blockwise", "grouped", "0", "1", "2", "-1", "0.5", "nan", "inf", "-inf", "1e308", "1e-320",
          "99999999999999999999", "9" * 400, "float32", "float64", "int16", "uint8", "int8", "2,2,2", "1,2",
          "0,0,0", "8,,8", " 8", "8_0", "-0", "\u0663", "x", "", "notaurl", "foo://x", "tcp://", "tcp://h:x",
          "tcp://127.0.0.1:1", "tcp://[::1]:5", "tcp://[::1", "tcp://h:99999", "tcp://h:-1", "tls://h:1",
          "ws://h:1", "inproc://x", "ucx://h:1", " tcp://h:1"]


def token(fdp):
    kind = fdp.ConsumeIntInRange(0, 9)
    if kind <= 2:
        option = fdp.PickValueInList(OPTIONS)
        return option + "=" + fdp.PickValueInList(VALUES) if kind == 2 else option
    if kind <= 6:
        return fdp.PickValueInList(VALUES)
    if kind == 7:
        return fdp.PickValueInList(PATHS)
    return fdp.ConsumeUnicodeNoSurrogates(6)


def argument_list(fdp):
    argv = ["denoise"] if fdp.ConsumeBool() else []
    if fdp.ConsumeBool():
        argv += [fdp.PickValueInList(PATHS), fdp.PickValueInList(PATHS)]
    return argv + [token(fdp) for _ in range(fdp.ConsumeIntInRange(0, 6))]


def checked(argv):
    """The options, or None when refused; raises what is a finding."""
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            return cli.options(argv)
    except (Refused, VoxboxError) as e:
        line = cli.error_line(e)
        if len(line.splitlines()) != 1 or line == "voxbox: error: ":
            raise AssertionError(f"{argv!r} refused in {line!r}") from None
    except SystemExit as e:  # --help
        if e.code != 0:
            raise AssertionError(f"{argv!r} exited with {e.code!r}") from None
    return None


def whole_run(argv, fixtures):
    args = checked(argv)
    if args is not None and (args.workers is not None or args.scheduler is not None):
        return
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        try:
            status = cli.main(argv)
        except SystemExit as e:  # --help
            status = e.code
    if status not in (0, 2):
        raise AssertionError(f"{argv!r} ended with {status!r}")
    # The input is never written; another fixture may be, as a named output.
    for path, data in fixtures.items():
        with open(path, "rb") as f:
            if f.read() != data:
                if args is not None and os.path.realpath(args.input) == path:
                    raise AssertionError(f"{argv!r} changed its input")
                with open(path, "wb") as g:
                    g.write(data)
    for name in os.listdir(SCRATCH):
        path = os.path.join(SCRATCH, name)
        if path not in fixtures:
            if os.path.isdir(path):
                shutil.rmtree(path)
            else:
                os.remove(path)


def fixtures():
    """Writes the volumes a whole run reads; their bytes by path."""
    os.mkdir(SCRATCH)
    os.chdir(SCRATCH)  # what relative names write is removed after each run too
    nib.save(nib.Nifti1Image(np.arange(27, dtype=np.float32).reshape(3, 3, 3) + 1, np.eye(4)), IN)
    nib.save(nib.Nifti1Image(np.ones((3, 3), dtype=np.float32), np.eye(4)), FLAT)
    found = {}
    for path in (IN, FLAT):
        with open(path, "rb") as f:
            found[path] = f.read()
    return found


def main():
    if MODE == "options":
        test = lambda data: checked(argument_list(atheris.FuzzedDataProvider(data)))  # noqa: E731
    elif MODE == "run":
        written = fixtures()
        test = lambda data: whole_run(argument_list(atheris.FuzzedDataProvider(data)), written)  # noqa: E731
    else:
        sys.exit(f"FUZZ_CLI={MODE}: give options or run")
    atheris.Setup(sys.argv, test)
    atheris.Fuzz()  # ends the process


if __name__ == "__main__":
    main()
