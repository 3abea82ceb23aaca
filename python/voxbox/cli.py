"""The command line: denoise a NIfTI volume.

    python3 -m voxbox denoise IN.nii[.gz] OUT.nii[.gz] [options]

Bad input (a missing or unreadable file, not NIfTI, more than three
dimensions, an unwritable output, bad options) ends with one line on stderr
and exit status 2; the output is written under a temporary name in its own
folder and renamed only when complete, so a failed run leaves no output.
"""

from __future__ import annotations

import argparse
import os
import sys
import tempfile
import time
from typing import List, Optional

import numpy as np

from ._denoise import voldenoise, voldenoise_local
from ._errors import VoxboxError

EXIT_BAD_INPUT = 2
NIFTI_SUFFIXES = (".nii.gz", ".nii")
DTYPES = ("float32", "float64", "int16", "uint16", "int32", "uint8")


class Refused(Exception):
    """Bad input: reported as one line, exit status 2."""


class _Parser(argparse.ArgumentParser):
    # argparse's own refusals become the same one line and status as ours.
    def error(self, message: str) -> None:
        raise Refused(message)


def build_parser() -> argparse.ArgumentParser:
    parser = _Parser(prog="python3 -m voxbox",
                     description="voxbox on NIfTI volumes. Arrays follow the file's voxel axes.")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", parser_class=_Parser)
    commands.required = True
    d = commands.add_parser(
        "denoise", help="non-local-means denoising of a 3-D NIfTI volume",
        description="Denoise a 2-D or 3-D NIfTI volume with non-local means. The output keeps the "
                    "input's affine and header; only its data type changes (see --dtype). Volumes "
                    "with more than three dimensions (time series) are refused: split them first.")
    d.add_argument("input", metavar="IN", help="input volume, .nii or .nii.gz")
    d.add_argument("output", metavar="OUT", help="output volume, .nii or .nii.gz (replaced if it exists)")
    d.add_argument("--method", choices=("local", "blockwise"), default="local",
                   help="local: adaptive strength, needs no noise level (default); "
                        "blockwise: fixed strength from --sigma")
    d.add_argument("--sigma", type=float, metavar="S",
                   help="noise standard deviation in the file's (scaled) units; required by "
                        "--method blockwise, refused by local")
    model = d.add_mutually_exclusive_group()
    model.add_argument("--rician", dest="rician", action="store_true",
                       help="magnitude data (MR magnitude images): remove the Rician noise bias")
    model.add_argument("--gaussian", dest="rician", action="store_false",
                       help="additive Gaussian noise (default)")
    d.add_argument("--search-radius", type=int, default=5, metavar="V",
                   help="search window radius in voxels, window (2V+1)^3 (default 5)")
    d.add_argument("--block-radius", type=int, default=1, metavar="F",
                   help="block half-size in voxels, blocks (2F+1)^3 (default 1)")
    d.add_argument("--dtype", choices=DTYPES, default="float32",
                   help="data type of the output file (default float32); integer types are "
                        "written with a scale factor")
    return parser


def nifti_suffix(path: str) -> str:
    for suffix in NIFTI_SUFFIXES:
        if path.endswith(suffix):
            return suffix
    raise Refused(f"{path}: the name must end in .nii or .nii.gz")


def read_volume(path: str):
    import nibabel as nib

    if not os.path.isfile(path):
        raise Refused(f"{path}: no such file")
    try:
        image = nib.load(path)
        if not isinstance(image, (nib.Nifti1Image, nib.Nifti2Image)):
            raise Refused(f"{path}: not a NIfTI file")
        shape = image.shape
        # Trailing extents of 1 (a 4-D file of one volume) change nothing.
        while len(shape) > 3 and shape[-1] == 1:
            shape = shape[:-1]
        if len(shape) > 3:
            raise Refused(f"{path}: {len(shape)}-D volume ({'x'.join(map(str, image.shape))}); "
                          "only 2-D and 3-D volumes are denoised, split a series first")
        return image, image.get_fdata(dtype=np.float64)
    except Refused:
        raise
    except Exception as e:  # nibabel raises many kinds for a file it cannot read
        raise Refused(f"{path}: cannot read as NIfTI ({e})") from None


def write_volume(path: str, image, data: np.ndarray, dtype: str) -> None:
    """Writes under a temporary name in the output's folder, then renames."""
    import nibabel as nib

    header = image.header.copy()
    header.set_data_dtype(dtype)
    out = nib.Nifti1Image(data, image.affine, header) if isinstance(image, nib.Nifti1Image) \
        else nib.Nifti2Image(data, image.affine, header)
    out.header.set_slope_inter(None, None)  # scaling chosen anew for integer types
    folder = os.path.dirname(os.path.abspath(path))
    try:
        fd, temporary = tempfile.mkstemp(dir=folder, prefix=".voxbox-", suffix=nifti_suffix(path))
    except OSError as e:
        raise Refused(f"{path}: cannot write ({e.strerror})") from None
    try:
        os.close(fd)
        nib.save(out, temporary)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        os.replace(temporary, path)
    except BaseException as e:
        if os.path.exists(temporary):
            os.remove(temporary)
        if isinstance(e, OSError):
            raise Refused(f"{path}: cannot write ({e.strerror or e})") from None
        if isinstance(e, Exception):  # nibabel's own, e.g. no scaling for NaN into integers
            raise Refused(f"{path}: cannot write as {dtype} ({e})") from None
        raise


def denoise(args: argparse.Namespace) -> str:
    nifti_suffix(args.output)
    if args.method == "blockwise" and args.sigma is None:
        raise Refused("--method blockwise needs --sigma")
    if args.method == "local" and args.sigma is not None:
        raise Refused("--sigma applies to --method blockwise only")
    image, volume = read_volume(args.input)
    start = time.perf_counter()
    if args.method == "blockwise":
        out = voldenoise(volume, args.search_radius, args.block_radius, args.sigma, args.rician)
        how = f"voldenoise (v={args.search_radius}, f={args.block_radius}, sigma={args.sigma:g}"
    else:
        out = voldenoise_local(volume, args.search_radius, args.block_radius, args.rician)
        how = f"voldenoise_local (v={args.search_radius}, f={args.block_radius}"
    seconds = time.perf_counter() - start
    how += ", rician)" if args.rician else ", gaussian)"
    write_volume(args.output, image, out, args.dtype)
    shape = "x".join(map(str, volume.shape))
    return (f"denoised {args.input} ({shape}) with {how} in {seconds:.2f} s; "
            f"wrote {args.output} ({args.dtype})")


def main(argv: Optional[List[str]] = None) -> int:
    try:
        args = build_parser().parse_args(argv)
        try:
            import nibabel  # noqa: F401
        except ImportError:
            raise Refused("reading NIfTI needs nibabel (Debian package python3-nibabel)") from None
        print(denoise(args))
        return 0
    except Refused as e:
        print(f"voxbox: error: {e}", file=sys.stderr)
        return EXIT_BAD_INPUT
    except VoxboxError as e:
        print(f"voxbox: error: {e} ({e.identifier})", file=sys.stderr)
        return EXIT_BAD_INPUT
