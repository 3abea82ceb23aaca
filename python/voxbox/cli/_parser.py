"""The command line's parser: its commands, options and help, and the options checked."""

from __future__ import annotations

import argparse
import functools
from typing import List, Optional

from .. import __version__
from .._denoise.series import BLOCK_RADIUS, SEARCH_RADIUS
from ._common import DEFAULT_CHUNK, DTYPES, MOST_CHUNKS, ROUTINES, Refused
from ._options import check_options


class _Parser(argparse.ArgumentParser):
    # argparse's own refusals become the same one line and status as ours.
    def error(self, message: str) -> None:
        raise Refused(message)


@functools.lru_cache(maxsize=None)  # built once: parsing leaves it as it was
def build_parser() -> argparse.ArgumentParser:
    parser = _Parser(prog="voxbox", description="voxbox on MR volumes and series (NIfTI, MGH and "
                     "the other formats nibabel reads). Arrays follow the file's voxel axes.")
    version = {"action": "version", "version": f"voxbox {__version__}",
               "help": "print voxbox's version and exit"}
    parser.add_argument("--version", **version)
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", parser_class=_Parser)
    commands.required = True
    d = commands.add_parser(
        "denoise", help="non-local-means denoising of a volume or 4-D series",
        description="Denoise a 2-D or 3-D volume, or each volume of a 4-D series (two at a time "
                    "in memory, or as tasks chunk by chunk; a 4-D file of one volume is that "
                    "volume), with non-local means. IN is any image nibabel reads (NIfTI-1 and -2, "
                    "MGH, Analyze...); OUT's suffix names its format. NIfTI output of a NIfTI input "
                    "keeps its format (NIfTI-1 or NIfTI-2), affine and header, only its data type "
                    "changing (see --dtype) and its descrip field naming the routine; other output "
                    "keeps the affine. Files of five or more dimensions are refused. The noise "
                    "model is Rician by default, as MR magnitude images carry it (--gaussian for "
                    "other data). Beside OUT, OUT.json (OUT without its suffix, as BIDS names "
                    "sidecars) records how it was made: voxbox's version and command line, the "
                    "routine and parameters (the estimated sigma too), the input and the mask with "
                    "their SHA-256, the date, and the fields of the input's own sidecar.")
    d.add_argument("--version", **version)
    d.add_argument("input", metavar="IN", help="input volume or series (.nii, .nii.gz, .mgz, .mgh, "
                                               ".img/.hdr, ...)")
    d.add_argument("output", metavar="OUT",
                   help="output: .nii or .nii.gz (NIfTI), .mgz or .mgh (MGH, float32 only); an "
                        "existing file is replaced, but never a file the run reads (IN, the mask, "
                        "their sidecars), nor a folder or anything else that is not a regular file")
    d.add_argument("--method", choices=tuple(ROUTINES), default=None,
                   help="local: voldenoise_local, adaptive strength, needs no noise level "
                        "(the default without --sigma); blockwise: voldenoise, fixed strength from "
                        "--sigma or the estimated noise (the default with --sigma); grouped: "
                        "voldenoise_grouped, which refines voldenoise's result by filtering groups "
                        "of similar blocks together, sigma as for blockwise: the best quality, for "
                        "some 5 to 15 times voldenoise's time (it runs voldenoise first)")
    d.add_argument("--sigma", type=float, metavar="S",
                   help="noise standard deviation in the file's (scaled) units; implies --method "
                        "blockwise (refused with --method local). Without it, --method blockwise "
                        "and grouped estimate the noise from the volume (Rician unless --gaussian), "
                        "print it on stderr and use it; for a series, one sigma for all volumes, the "
                        "median of the volumes' estimates (volumes with NaN or infinite voxels left "
                        "out); chunked runs need it")
    d.add_argument("--sigma-per-volume", action="store_true",
                   help="for a series with --method blockwise or grouped and no --sigma: estimate "
                        "sigma for each volume instead (noisier on volumes of little signal; a "
                        "volume with NaN or infinite voxels takes the median)")
    model = d.add_mutually_exclusive_group()
    model.add_argument("--rician", dest="rician", action="store_true", default=True,
                       help="magnitude data (MR magnitude images): remove the Rician noise bias "
                            "(default)")
    model.add_argument("--gaussian", dest="rician", action="store_false",
                       help="additive Gaussian noise (real-valued data, or magnitude data of "
                            "high signal-to-noise ratio)")
    d.add_argument("--search-radius", type=int, metavar="V",
                   help=f"search window radius in voxels, window (2V+1)^3 (default {SEARCH_RADIUS}); "
                        "--method local and blockwise only")
    d.add_argument("--block-radius", type=int, metavar="F",
                   help=f"block half-size in voxels, blocks (2F+1)^3 (default {BLOCK_RADIUS}); "
                        "--method local and blockwise only")
    d.add_argument("--dtype", choices=DTYPES, default="float32",
                   help="data type of the output files (default float32); integer types are "
                        "written with a scale factor (NIfTI output only); a result with NaN or "
                        "infinite voxels is refused for them")
    d.add_argument("--mask", metavar="MASK",
                   help="mask on the input's grid (same extents as a volume, same affine): "
                        "denoise only its nonzero voxels, computing only its bounding box and the "
                        "search reach around it; other voxels keep the input's values (chunk by "
                        "chunk too, for image-file input); --method local and blockwise only")
    d.add_argument("--noise-map", metavar="FILE",
                   help="also write the noise standard deviation on the input's grid: the "
                        "per-voxel estimate voldenoise_local used (--method local with the Rician "
                        "model), the constant sigma of --method blockwise or grouped (given or "
                        "estimated), or "
                        "for --method local --gaussian, which needs none, the noise estimated for "
                        "the map (in memory only); 0 outside the mask")
    d.add_argument("--residual", metavar="FILE",
                   help="also write the residual, IN minus OUT, on the input's grid (in the type "
                        "of --dtype)")
    d.add_argument("--no-sidecar", action="store_true",
                   help="write no sidecars (a sidecar that cannot be written is refused before any "
                        "work)")
    d.add_argument("--quiet", action="store_true",
                   help="no progress on stderr (for runs over a second: a bar with the time left on "
                        "a terminal, else a line at each tenth done)")
    d.add_argument("--threads", type=int, metavar="N",
                   help="the most threads each routine call uses, 1 to 1024 (default: as many as the "
                        "CPUs this process may run on); a series in memory shares them between the "
                        "two volumes it denoises at a time; chunk by chunk, each chunk's call uses up "
                        "to N, on each worker process with --workers or --scheduler")
    big = d.add_argument_group(
        "volumes beyond one machine",
        "Chunk by chunk through voxbox.dask, with the same bits as the whole call, the maps "
        "included. IN, OUT and the maps may also be Zarr arrays (names ending in .zarr; a Zarr "
        "output keeps the affine in its attributes and replaces only a folder that holds one plain "
        "Zarr array, nothing else). Image output of 2^31 voxels or more is written as Zarr instead "
        "(its name with .zarr for its suffix). Limits: each extent below 2^31 - 1024, blocks of fewer than 2^31 "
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
    VoxboxError for radii or sigma the routine refuses, SystemExit(0) after --help and
    --version.
    """
    args = build_parser().parse_args(argv)
    check_options(args)
    return args
