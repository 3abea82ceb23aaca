"""Fuzzes the command line's argument handling: `python -m voxbox` argument
lists made from the fuzzer's bytes, over a tiny NIfTI volume in a scratch
folder.

    python fuzz/python/fuzz_cli.py [libFuzzer options, e.g. -runs=1000000]

A run must end with status 0 or 2 (argparse's usage errors included), never
with an exception, and must leave the input as it was. No cluster is
started: --workers takes only values it refuses, --scheduler only addresses
that are no URL.
"""

import contextlib
import io
import os
import shutil
import sys
import tempfile

import atheris

with atheris.instrument_imports():
    import nibabel as nib
    import numpy as np

    from voxbox import cli

SCRATCH = tempfile.mkdtemp(prefix="voxbox-fuzz-cli-")
IN = os.path.join(SCRATCH, "in.nii.gz")
FLAT = os.path.join(SCRATCH, "flat.nii")
nib.save(nib.Nifti1Image(np.arange(27, dtype=np.float32).reshape(3, 3, 3) + 1, np.eye(4)), IN)
nib.save(nib.Nifti1Image(np.ones((3, 3), dtype=np.float32), np.eye(4)), FLAT)
FIXTURES = {}
for path in (IN, FLAT):
    with open(path, "rb") as f:
        FIXTURES[path] = f.read()

PATHS = [IN, FLAT, os.path.join(SCRATCH, "out.nii.gz"), os.path.join(SCRATCH, "out.nii"),
         os.path.join(SCRATCH, "out.zarr"), os.path.join(SCRATCH, "missing.nii"), SCRATCH, "/dev/null",
         os.path.join(SCRATCH, "out.txt"), "", "-"]
OPTIONS = ["--method", "--sigma", "--rician", "--gaussian", "--search-radius", "--block-radius", "--dtype",
           "--quiet", "--chunks", "--workers", "--scheduler", "--help", "-h", "--bogus"]
VALUES = ["local", "blockwise", "0", "1", "2", "-1", "0.5", "nan", "inf", "-inf", "1e308", "99999999999999999999",
          "float32", "float64", "int16", "uint8", "int8", "2,2,2", "1,2", "0,0,0", "x", "", "notaurl", "foo://x"]


def token(fdp):
    kind = fdp.ConsumeIntInRange(0, 9)
    if kind <= 2:
        return fdp.PickValueInList(OPTIONS)
    if kind <= 6:
        return fdp.PickValueInList(VALUES)
    if kind == 7:
        return fdp.PickValueInList(PATHS)
    return fdp.ConsumeUnicodeNoSurrogates(6)


def safe(argv):
    # A cluster is left out: its start alone takes seconds.
    for option, value in zip(argv, argv[1:] + [""]):
        if option == "--workers" and value.isdigit() and int(value) > 0:
            return False
    return True


def given_input(argv):
    """IN as the command line reads it, or None when it reads none."""
    with contextlib.redirect_stderr(io.StringIO()), contextlib.redirect_stdout(io.StringIO()):
        try:
            return getattr(cli.build_parser().parse_args(argv), "input", None)
        except (SystemExit, Exception):  # the command line refuses the list: no input read
            return None


def test_one_input(data):
    fdp = atheris.FuzzedDataProvider(data)
    argv = ["denoise"] if fdp.ConsumeBool() else []
    if fdp.ConsumeBool():
        argv += [fdp.PickValueInList(PATHS), fdp.PickValueInList(PATHS)]
    argv += [token(fdp) for _ in range(fdp.ConsumeIntInRange(0, 6))]
    if not safe(argv):
        return
    status = None
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        try:
            status = cli.main(argv)
        except SystemExit as e:  # argparse: --help, usage errors
            status = e.code
    if status not in (0, 2):
        raise AssertionError(f"{argv!r} ended with {status!r}")
    # The input is never written; another fixture may be, as a named output.
    source = given_input(argv)
    for path, data in FIXTURES.items():
        with open(path, "rb") as f:
            if f.read() != data:
                if source is not None and os.path.realpath(source) == path:
                    raise AssertionError(f"{argv!r} changed its input")
                with open(path, "wb") as g:
                    g.write(data)
    for name in os.listdir(SCRATCH):
        path = os.path.join(SCRATCH, name)
        if path not in FIXTURES:
            if os.path.isdir(path):
                shutil.rmtree(path)
            else:
                os.remove(path)


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
