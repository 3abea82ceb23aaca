"""The command line: denoise a NIfTI volume.

    python3 -m voxbox denoise IN.nii[.gz] OUT.nii[.gz] [options]

With --chunks, --workers or --scheduler, or a Zarr input or output, the run
goes chunk by chunk through voxbox.dask (see voxbox._cli_chunked).

Bad input (a missing or unreadable file, not NIfTI, more than three
dimensions, an output that is the input or may not be replaced, bad options)
ends with one line on stderr and exit status 2, Ctrl-C with 130 and SIGTERM
with 143; the output is written under a temporary name in its own folder
and renamed only when complete, so a failed run leaves no output.
"""

from __future__ import annotations

import argparse
import signal
import sys
import time
from typing import List, Optional

from . import _denoise
from ._cli_common import (DEFAULT_CHUNK, MOST_CHUNKS, DTYPES, EXIT_BAD_INPUT, EXIT_INTERRUPTED, EXIT_TERMINATED,
                          Refused, Terminated, denoiser, is_zarr, nifti_suffix)
from ._cli_nifti import NiftiOutput, open_nifti, read_data
from ._cli_paths import check_output
from ._errors import VoxboxError
from ._noise import estimate_noise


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
                    "input's format (NIfTI-1 or NIfTI-2), affine and header; only its data type changes "
                    "(see --dtype). Volumes "
                    "with more than three dimensions (time series) are refused: split them first.")
    d.add_argument("input", metavar="IN", help="input volume, .nii or .nii.gz")
    d.add_argument("output", metavar="OUT",
                   help="output volume, .nii or .nii.gz; an existing file is replaced, but never IN "
                        "itself, nor a folder or anything else that is not a regular file")
    d.add_argument("--method", choices=("local", "blockwise"), default="local",
                   help="local: adaptive strength, needs no noise level (default); "
                        "blockwise: fixed strength from --sigma or the estimated noise")
    d.add_argument("--sigma", type=float, metavar="S",
                   help="noise standard deviation in the file's (scaled) units, for --method "
                        "blockwise (refused by local); without it the noise is estimated from the "
                        "volume (Rician with --rician), printed on stderr and used; chunked runs "
                        "need it")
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
                        "written with a scale factor (NIfTI output only); a result with NaN or "
                        "infinite voxels is refused for them")
    d.add_argument("--quiet", action="store_true",
                   help="no progress bar (one is shown on stderr for runs over a second)")
    big = d.add_argument_group(
        "volumes beyond one machine",
        "Chunk by chunk through voxbox.dask, with the same bits as the whole call. IN and OUT may "
        "also be Zarr arrays (names ending in .zarr; a Zarr output keeps the affine in its "
        "attributes and replaces only a folder that holds one plain Zarr array, nothing else). "
        "NIfTI output of 2^31 voxels or more is written as Zarr instead (OUT with "
        ".zarr for its suffix). Limits: each extent below 2^31 - 1024, blocks of fewer than 2^31 "
        "voxels; each chunk's region (chunk and halo) is kept below 2^31 voxels.")
    big.add_argument("--chunks", metavar="C[,C,C]",
                     help=f"chunk size in voxels, one for every axis or three (default "
                          f"{DEFAULT_CHUNK} with --workers or --scheduler, or a Zarr input's "
                          f"own); chunks thinner than the halo are merged; at most "
                          f"{MOST_CHUNKS} chunks")
    big.add_argument("--workers", type=int, metavar="N",
                     help="start a local dask.distributed cluster of N worker processes (on "
                          "127.0.0.1 only, no dashboard)")
    big.add_argument("--scheduler", metavar="ADDRESS",
                     help="run on a running dask.distributed cluster, e.g. tcp://10.0.0.5:8786 "
                          "(refused if it does not answer within 5 s)")
    return parser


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


def denoise(args: argparse.Namespace) -> str:
    if not is_zarr(args.output):
        nifti_suffix(args.output)
    if args.method == "local" and args.sigma is not None:
        raise Refused("--sigma applies to --method blockwise only")
    if (args.chunks or args.workers is not None or args.scheduler
            or is_zarr(args.input) or is_zarr(args.output)):
        if args.method == "blockwise" and args.sigma is None:
            raise Refused("--method blockwise needs --sigma chunk by chunk (the noise is estimated "
                          "on whole volumes only)")
        from ._cli_chunked import denoise_chunked

        return denoise_chunked(args)
    image = open_nifti(args.input)
    check_output(args.input, args.output)
    output = NiftiOutput(args.output, image, image.affine, image.shape, args.dtype)
    volume = read_data(args.input, image)
    if args.method == "blockwise" and args.sigma is None:
        args.sigma = estimate_noise(volume, args.rician)
        print(f"voxbox: estimated noise sigma {args.sigma:.6g} ({'rician' if args.rician else 'gaussian'})",
              file=sys.stderr)
    bar = None if args.quiet else ProgressBar("voldenoise" if args.method == "blockwise" else "voldenoise_local")
    call, how = denoiser(args, _denoise, progress=bar)
    start = time.perf_counter()
    out = call(volume)
    seconds = time.perf_counter() - start
    output.write(out)
    shape = "x".join(map(str, volume.shape))
    return (f"denoised {args.input} ({shape}) with {how} in {seconds:.2f} s; "
            f"wrote {args.output} ({args.dtype})")


def _terminate(signum, frame):
    raise Terminated()


def main(argv: Optional[List[str]] = None) -> int:
    # SIGTERM stops a run as Ctrl-C does: temporaries removed, no traceback.
    previous = signal.signal(signal.SIGTERM, _terminate)
    try:
        args = build_parser().parse_args(argv)
        try:
            import nibabel  # noqa: F401
        except ImportError:
            raise Refused("reading NIfTI needs nibabel: pip install \"voxbox[nifti]\"") from None
        print(denoise(args))
        return 0
    except Refused as e:
        print(f"voxbox: error: {e}", file=sys.stderr)
        return EXIT_BAD_INPUT
    except VoxboxError as e:
        print(f"voxbox: error: {e} ({e.identifier})", file=sys.stderr)
        return EXIT_BAD_INPUT
    except Terminated:
        print("\nvoxbox: terminated", file=sys.stderr)
        return EXIT_TERMINATED
    except KeyboardInterrupt:
        print("\nvoxbox: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
    finally:
        signal.signal(signal.SIGTERM, previous)
