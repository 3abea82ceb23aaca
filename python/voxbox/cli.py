"""The command line: denoise a NIfTI volume.

    python3 -m voxbox denoise IN.nii[.gz] OUT.nii[.gz] [options]

With --chunks, --workers or --scheduler, or a Zarr input or output, the run
goes chunk by chunk through voxbox.dask (see voxbox._cli_chunked).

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
import warnings
from typing import List, Optional

import numpy as np

from . import _denoise
from ._errors import VoxboxError

EXIT_INTERRUPTED = 130  # as a shell reports a command stopped by SIGINT
EXIT_BAD_INPUT = 2
NIFTI_SUFFIXES = (".nii.gz", ".nii")
DTYPES = ("float32", "float64", "int16", "uint16", "int32", "uint8")
DEFAULT_CHUNK = 128  # voxels per axis of a chunked run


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
                        "written with a scale factor (NIfTI output only)")
    d.add_argument("--quiet", action="store_true",
                   help="no progress bar (one is shown on stderr for runs over a second)")
    big = d.add_argument_group(
        "volumes beyond one machine",
        "Chunk by chunk through voxbox.dask, with the same bits as the whole call. IN and OUT may "
        "also be Zarr arrays (names ending in .zarr; a Zarr output keeps the affine in its "
        "attributes). NIfTI output of 2^31 voxels or more is written as Zarr instead (OUT with "
        ".zarr for its suffix). Limits: each extent below 2^31 - 1024, blocks of fewer than 2^31 "
        "voxels; each chunk's region (chunk and halo) is kept below 2^31 voxels.")
    big.add_argument("--chunks", metavar="C[,C,C]",
                     help=f"chunk size in voxels, one for every axis or three (default "
                          f"{DEFAULT_CHUNK} with --workers or --scheduler, or a Zarr input's "
                          f"own); chunks thinner than the halo are merged")
    big.add_argument("--workers", type=int, metavar="N",
                     help="start a local dask.distributed cluster of N worker processes")
    big.add_argument("--scheduler", metavar="ADDRESS",
                     help="run on a running dask.distributed cluster, e.g. tcp://10.0.0.5:8786")
    return parser


def nifti_suffix(path: str) -> str:
    for suffix in NIFTI_SUFFIXES:
        if path.endswith(suffix):
            return suffix
    raise Refused(f"{path}: the name must end in .nii or .nii.gz")


def open_nifti(path: str):
    """The NIfTI image at path, its data not yet read; refuses what cannot be denoised."""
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
        return image
    except Refused:
        raise
    except Exception as e:  # nibabel raises many kinds for a file it cannot read
        raise Refused(f"{path}: cannot read as NIfTI ({e})") from None


def read_volume(path: str):
    image = open_nifti(path)
    try:
        return image, image.get_fdata(dtype=np.float64)
    except Exception as e:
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


class ProgressBar:
    """A bar on stderr for a call that reports its share done; shown once the call
    has run for `after` seconds, so short calls print nothing."""

    WIDTH = 30

    def __init__(self, label: str, after: float = 1.0, out=None) -> None:
        self.label, self.after, self.out = label, after, out or sys.stderr
        self.start = time.perf_counter()
        self.shown = False

    def __call__(self, share: float) -> None:
        seconds = time.perf_counter() - self.start
        if not self.shown and seconds < self.after:
            return
        self.shown = True
        filled = int(share * self.WIDTH)
        self.out.write(f"\r{self.label} [{'#' * filled}{' ' * (self.WIDTH - filled)}] "
                       f"{100 * share:5.1f}% {seconds:6.1f} s")
        if share >= 1.0:
            self.out.write("\n")
        self.out.flush()


def _denoiser(args: argparse.Namespace, module, **extra):
    """The call on a volume, and how it is described."""
    if args.method == "blockwise":
        how = f"voldenoise (v={args.search_radius}, f={args.block_radius}, sigma={args.sigma:g}"
        call = lambda v: module.voldenoise(v, args.search_radius, args.block_radius,  # noqa: E731
                                           args.sigma, args.rician, **extra)
    else:
        how = f"voldenoise_local (v={args.search_radius}, f={args.block_radius}"
        call = lambda v: module.voldenoise_local(v, args.search_radius,  # noqa: E731
                                                 args.block_radius, args.rician, **extra)
    return call, how + (", rician)" if args.rician else ", gaussian)")


def denoise(args: argparse.Namespace) -> str:
    from . import _cli_chunked as chunked

    if not chunked.is_zarr(args.output):
        nifti_suffix(args.output)
    if args.method == "blockwise" and args.sigma is None:
        raise Refused("--method blockwise needs --sigma")
    if args.method == "local" and args.sigma is not None:
        raise Refused("--sigma applies to --method blockwise only")
    if (args.chunks or args.workers is not None or args.scheduler
            or chunked.is_zarr(args.input) or chunked.is_zarr(args.output)):
        return denoise_chunked(args, chunked)
    image, volume = read_volume(args.input)
    bar = None if args.quiet else ProgressBar("voldenoise" if args.method == "blockwise" else "voldenoise_local")
    call, how = _denoiser(args, _denoise, progress=bar)
    start = time.perf_counter()
    out = call(volume)
    seconds = time.perf_counter() - start
    write_volume(args.output, image, out, args.dtype)
    shape = "x".join(map(str, volume.shape))
    return (f"denoised {args.input} ({shape}) with {how} in {seconds:.2f} s; "
            f"wrote {args.output} ({args.dtype})")


def denoise_chunked(args: argparse.Namespace, chunked) -> str:
    """The run through voxbox.dask, on the local threads or a dask.distributed cluster."""
    try:
        from . import dask as lazy_voxbox
    except ImportError:
        raise Refused("--chunks, --workers, --scheduler and Zarr need dask "
                      "(Debian packages python3-dask, python3-zarr)") from None
    chunks = chunked.parse_chunks(args.chunks) if args.chunks else None
    image, affine, volume = chunked.read_lazy(args.input, chunks, open_nifti)
    call, how = _denoiser(args, lazy_voxbox)
    output, note = args.output, ""
    if not chunked.is_zarr(output) and volume.size >= chunked.LARGE_OUTPUT:
        output = output[: -len(nifti_suffix(output))] + chunked.ZARR_SUFFIX
        note = f" (too large for NIfTI in memory: Zarr instead of {args.output})"
    if chunked.is_zarr(output) and np.dtype(args.dtype).kind != "f":
        raise Refused(f"{output}: Zarr output is float32 or float64, not {args.dtype}")
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always", lazy_voxbox.ChunkingWarning)
        out = call(volume)  # checked before any worker starts
    for w in said:
        print(f"voxbox: note: {w.message}", file=sys.stderr)
    start = time.perf_counter()
    with chunked.scheduler(args.workers, args.scheduler) as client:
        progress = not args.quiet
        if chunked.is_zarr(output):
            chunked.write_zarr(output, out, affine, args.dtype, client, progress)
        else:
            data = chunked.run(out, client, progress)
            if image is None:
                import nibabel as nib
                image = nib.Nifti1Image(np.zeros((1, 1, 1), np.float32),
                                        np.eye(4) if affine is None else affine)
            write_volume(output, image, data, args.dtype)
        where = f"{args.workers} worker processes" if args.workers else \
            (f"scheduler {args.scheduler}" if args.scheduler else "local threads")
    seconds = time.perf_counter() - start
    shape = "x".join(map(str, volume.shape))
    grid = "x".join(str(max(c)) for c in out.chunks)
    return (f"denoised {args.input} ({shape}, chunks {grid}, {where}) with {how} in "
            f"{seconds:.2f} s; wrote {output} ({args.dtype}){note}")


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
    except KeyboardInterrupt:
        print("\nvoxbox: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
