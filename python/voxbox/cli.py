"""The command line: denoise a NIfTI volume.

    python3 -m voxbox denoise IN.nii[.gz] OUT.nii[.gz] [options]

With --chunks, --workers or --scheduler, or a Zarr input or output, the run
goes chunk by chunk through voxbox.dask (see voxbox._cli_chunked).

A 4-D file is a series, denoised volume by volume (voxbox.denoise_series).
Every output gets a JSON sidecar (voxbox._cli_sidecar) unless --no-sidecar.

Bad input (a missing or unreadable file, not NIfTI, more than four
dimensions, an output that is the input or may not be replaced, bad options)
ends with one line on stderr and exit status 2, Ctrl-C with 130 and SIGTERM
with 143; the output is written under a temporary name in its own folder
and renamed only when complete, so a failed run leaves no output.
"""

from __future__ import annotations

import argparse
import functools
import os
import signal
import sys
import time
from typing import List, Optional

from . import __version__
from ._cli_common import (DEFAULT_CHUNK, MOST_CHUNKS, DTYPES, EXIT_BAD_INPUT, EXIT_INTERRUPTED, EXIT_TERMINATED,
                          Refused, Terminated, one_line, routine)
from ._cli_memory import denoise_in_memory
from ._cli_nifti import open_nifti
from ._cli_options import check_options, is_chunked
from ._cli_paths import check_output
from ._cli_sidecar import Sidecar, sha256
from ._errors import VoxboxError


class _Parser(argparse.ArgumentParser):
    # argparse's own refusals become the same one line and status as ours.
    def error(self, message: str) -> None:
        raise Refused(message)


@functools.lru_cache(maxsize=None)  # built once: parsing leaves it as it was
def build_parser() -> argparse.ArgumentParser:
    parser = _Parser(prog="python3 -m voxbox",
                     description="voxbox on NIfTI volumes. Arrays follow the file's voxel axes.")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", parser_class=_Parser)
    commands.required = True
    d = commands.add_parser(
        "denoise", help="non-local-means denoising of a NIfTI volume or 4-D series",
        description="Denoise a 2-D or 3-D NIfTI volume, or each volume of a 4-D series (two at a "
                    "time in memory, or as tasks chunk by chunk; a 4-D file of one volume is that "
                    "volume), with non-local means. "
                    "The output keeps the input's format (NIfTI-1 or NIfTI-2), affine and header; only "
                    "its data type changes (see --dtype) and its descrip field names the routine. "
                    "Files of five or more dimensions are refused. The noise model is Rician by "
                    "default, as MR magnitude images carry it (--gaussian for other data). Beside "
                    "OUT, OUT.json (OUT without .nii, .nii.gz or .zarr) records the voxbox version, "
                    "routine, parameters (the estimated sigma too), the input's name and SHA-256 and "
                    "the date.")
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
                        "volume (Rician unless --gaussian), printed on stderr and used; for a series, "
                        "one sigma for all volumes, the median of the volumes' estimates (volumes "
                        "with NaN or infinite voxels left out); chunked runs need it")
    d.add_argument("--sigma-per-volume", action="store_true",
                   help="for a series with --method blockwise and no --sigma: estimate sigma for "
                        "each volume instead (noisier on volumes of little signal; a volume with "
                        "NaN or infinite voxels takes the median)")
    model = d.add_mutually_exclusive_group()
    model.add_argument("--rician", dest="rician", action="store_true", default=True,
                       help="magnitude data (MR magnitude images): remove the Rician noise bias "
                            "(default)")
    model.add_argument("--gaussian", dest="rician", action="store_false",
                       help="additive Gaussian noise (real-valued data, or magnitude data of "
                            "high signal-to-noise ratio)")
    d.add_argument("--search-radius", type=int, default=5, metavar="V",
                   help="search window radius in voxels, window (2V+1)^3 (default 5)")
    d.add_argument("--block-radius", type=int, default=1, metavar="F",
                   help="block half-size in voxels, blocks (2F+1)^3 (default 1)")
    d.add_argument("--dtype", choices=DTYPES, default="float32",
                   help="data type of the output file (default float32); integer types are "
                        "written with a scale factor (NIfTI output only); a result with NaN or "
                        "infinite voxels is refused for them")
    d.add_argument("--mask", metavar="MASK",
                   help="NIfTI mask on the input's grid (same extents as a volume, same affine): "
                        "denoise only its nonzero voxels, computing only its bounding box and the "
                        "search reach around it; other voxels keep the input's values (chunk by "
                        "chunk too, for NIfTI input)")
    d.add_argument("--no-sidecar", action="store_true",
                   help="write no OUT.json sidecar (a sidecar that cannot be written is refused "
                        "before any work)")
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
    where = big.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, metavar="N",
                       help="start a local dask.distributed cluster of N worker processes (on "
                            "127.0.0.1 only, no dashboard unless --dashboard)")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="run on a running dask.distributed cluster, e.g. tcp://10.0.0.5:8786 "
                            "(refused if it does not answer within 5 s)")
    big.add_argument("--dashboard", action="store_true",
                     help="with --workers: the local cluster serves dask's dashboard on 127.0.0.1 "
                          "(a free port; its link is printed on stderr); needs bokeh")
    return parser


def options(argv: Optional[List[str]] = None) -> argparse.Namespace:
    """The command line's options, parsed and checked; reads no file.

    Raises Refused for options no input could make work (argparse's refusals included),
    VoxboxError for radii or sigma the routine refuses, SystemExit(0) after --help.
    """
    args = build_parser().parse_args(argv)
    check_options(args)
    return args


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
    """Denoises IN into OUT for checked options (see options); returns the summary line."""
    chunked = is_chunked(args)
    if not chunked:
        image = open_nifti(args.input, series=True)
        check_output(args.input, args.output)
    sidecar = None if args.no_sidecar else Sidecar(args.input, args.output)
    try:
        if chunked:
            from ._cli_chunked import denoise_chunked

            summary, record = denoise_chunked(args)
        else:
            bar = None if args.quiet else ProgressBar(routine(args))
            summary, record = denoise_in_memory(args, image, bar)
        if sidecar is not None:
            sidecar.write(_record(args, record))
    finally:
        if sidecar is not None:
            sidecar.discard()
    return summary


def _record(args: argparse.Namespace, extra: dict) -> dict:
    """What the sidecar says: the version, routine, parameters and input."""
    parameters = {"search_radius": args.search_radius, "block_radius": args.block_radius,
                  "rician": args.rician, **extra, "dtype": args.dtype}
    record = {"voxbox_version": __version__, "routine": routine(args), "parameters": parameters,
              "input": {"name": os.path.basename(args.input.rstrip("/")), "sha256": sha256(args.input)}}
    if args.mask is not None:
        record["mask"] = {"name": os.path.basename(args.mask), "sha256": sha256(args.mask)}
    return record


def error_line(e: Exception) -> str:
    """What a refusal prints on stderr: one line, the routine's identifier after its message."""
    text = f"{e} ({e.identifier})" if isinstance(e, VoxboxError) else str(e)
    return one_line(f"voxbox: error: {text}")


def _terminate(signum, frame):
    raise Terminated()


def main(argv: Optional[List[str]] = None) -> int:
    # SIGTERM stops a run as Ctrl-C does: temporaries removed, no traceback.
    previous = signal.signal(signal.SIGTERM, _terminate)
    try:
        args = options(argv)
        try:
            import nibabel  # noqa: F401
        except ImportError:
            raise Refused("reading NIfTI needs nibabel: pip install \"voxbox[nifti]\"") from None
        print(denoise(args))
        return 0
    except (Refused, VoxboxError) as e:
        print(error_line(e), file=sys.stderr)
        return EXIT_BAD_INPUT
    except Terminated:
        print("\nvoxbox: terminated", file=sys.stderr)
        return EXIT_TERMINATED
    except KeyboardInterrupt:
        print("\nvoxbox: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
    finally:
        signal.signal(signal.SIGTERM, previous)
