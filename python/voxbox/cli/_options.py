"""The command line's options, checked before any file is opened.

check_options resolves --method (blockwise when --sigma is given, else local)
and the radii (their defaults, but for --method grouped, which takes none)
and refuses what the options alone rule out: options that exclude each
other, names a run cannot read or write by their form, --chunks that is no
chunk size, --workers below 1, a --scheduler address that names no host and
port, a --dashboard that cannot be served, a data type the output's format
cannot hold, and radii, sigma, noise model and thread count the routine refuses. The
routine's own checks judge the last on an empty stand-in for the volume; what depends
on the volume's extents (the largest block) waits for the volume. Nothing
is read, written or connected to, so a call takes microseconds.
"""

from __future__ import annotations

import argparse
import inspect
from typing import Tuple

import numpy as np

from .. import _core, _denoise
from .._arguments import describe, thread_count
from .._denoise.series import BLOCK_RADIUS, SEARCH_RADIUS
from ._cluster import check_address, check_dashboard, import_distributed
from ._common import MGH_SUFFIXES, WITH_SIGMA, Refused, image_suffix, is_zarr, routine

# The volume as the routine's checks see an empty one: class, complexity, sparsity, extents, data.
_NO_VOLUME = ("double", False, False, (0, 0), None)


def is_chunked(args: argparse.Namespace) -> bool:
    """Whether the run goes chunk by chunk through voxbox.dask."""
    return (args.chunks is not None or args.workers is not None or args.scheduler is not None
            or any(is_zarr(path) for path in (args.input, args.output, args.noise_map, args.residual)
                   if path is not None))


def parse_chunks(text: str) -> Tuple[int, ...]:
    try:
        chunks = tuple(int(c) for c in text.split(","))
    except ValueError:
        raise Refused(f"--chunks {text}: give one size or three, e.g. 64 or 64,64,32") from None
    if len(chunks) not in (1, 3) or min(chunks) < 1:
        raise Refused(f"--chunks {text}: give one size or three, each at least 1")
    return chunks * 3 if len(chunks) == 1 else chunks


def check_dtype(path: str, dtype: str) -> None:
    """Refuses a data type the output's format cannot hold: Zarr output is floating point, MGH
    output float32 (MGH has no float64, nor a scale factor for integer types)."""
    if is_zarr(path):
        if np.dtype(dtype).kind != "f":
            raise Refused(f"{path}: Zarr output is float32 or float64, not {dtype}")
    elif image_suffix(path) in MGH_SUFFIXES and dtype != "float32":
        raise Refused(f"{path}: MGH output is float32, not {dtype} (use NIfTI for other types)")


def maps(args: argparse.Namespace):
    """The run's extra outputs asked for: (option, path) of --noise-map and --residual."""
    return [(option, path) for option, path in (("--noise-map", args.noise_map),
                                                ("--residual", args.residual)) if path is not None]


def per_voxel_noise(args: argparse.Namespace) -> bool:
    """Whether --noise-map is the per-voxel map of voldenoise_local (its Rician switch on)."""
    return args.noise_map is not None and args.method == "local" and args.rician


def _check_names(args: argparse.Namespace) -> None:
    for name, path in (("IN", args.input), ("OUT", args.output)):
        if not isinstance(path, str):  # argparse of Python 3.11 reads a second "--" as []
            raise Refused(f"argument {name}: give a file name (a lone -- ends the options, once)")
    for path in (args.input, args.output, args.mask, args.noise_map, args.residual):
        if path is not None and "\0" in path:  # no file has such a name
            raise Refused(f"{path}: a file name cannot hold a NUL character")
    for path in [args.output] + [path for _, path in maps(args)]:
        check_dtype(path, args.dtype)


def _check_parameters(args: argparse.Namespace) -> None:
    """The routine's checks of the radii, sigma (a stand-in when it is to be estimated) and
    noise model, and the Python calls' check of the thread count."""
    sigma = 1.0 if args.sigma is None else args.sigma
    if args.method == "grouped":
        # check_call knows the routines with a chunked form; a call on no voxels runs only the checks.
        _denoise.voldenoise_grouped(np.empty((0, 0)), sigma, args.rician, threads=1)
    else:
        values = [args.search_radius, args.block_radius, args.rician]
        if args.method == "blockwise":
            values.insert(2, sigma)
        _core.check_call(routine(args), [_NO_VOLUME] + [describe(v) for v in values])
    thread_count(routine(args), args.threads)


def _check_cluster(args: argparse.Namespace) -> None:
    if args.dashboard and args.workers is None:
        raise Refused("--dashboard applies to --workers only" + (
            ": the cluster of --scheduler runs elsewhere, with a dashboard of its own if any"
            if args.scheduler is not None else ""))
    if args.workers is not None and args.workers < 1:
        raise Refused("--workers needs at least 1 worker")
    if args.workers is not None or args.scheduler is not None:
        import_distributed()
    if args.scheduler is not None:
        check_address(args.scheduler)
    if args.dashboard:
        check_dashboard()


def _resolve_method(args: argparse.Namespace) -> None:
    if args.method is None:
        args.method = "blockwise" if args.sigma is not None else "local"
    elif args.method == "local" and args.sigma is not None:
        raise Refused("--sigma applies to --method blockwise and grouped only")


def _resolve_radii(args: argparse.Namespace, chunked: bool) -> None:
    """The radii's defaults; --method grouped has sizes and a first pass of its own."""
    if args.method != "grouped":
        args.search_radius = SEARCH_RADIUS if args.search_radius is None else args.search_radius
        args.block_radius = BLOCK_RADIUS if args.block_radius is None else args.block_radius
        return
    for option, value in (("--search-radius", args.search_radius), ("--block-radius", args.block_radius)):
        if value is not None:
            raise Refused(f"{option} applies to --method local and blockwise only (--method grouped "
                          "has block sizes of its own, on a first pass of voldenoise's defaults)")


def _check_maps(args: argparse.Namespace, chunked: bool) -> None:
    if chunked and args.noise_map is not None and args.method == "local" and not args.rician:
        raise Refused("--noise-map of --method local --gaussian is estimated on whole volumes "
                      "only, not chunk by chunk")
    if per_voxel_noise(args) and "noise_map" not in inspect.signature(_denoise.voldenoise_local).parameters:
        raise Refused("--noise-map with --method local and the Rician model needs the per-voxel "
                      "noise map of voldenoise_local, which this build of voxbox lacks")


def check_options(args: argparse.Namespace) -> None:
    """Refuses options that no input could make work; reads no file."""
    _check_names(args)
    _resolve_method(args)
    chunked = is_chunked(args)
    _resolve_radii(args, chunked)
    if args.sigma_per_volume and (args.method not in WITH_SIGMA or args.sigma is not None):
        raise Refused("--sigma-per-volume applies to --method blockwise or grouped without --sigma")
    if args.mask is not None and is_zarr(args.input):
        raise Refused("--mask applies to image files, not to Zarr input")
    if chunked and args.method in ("blockwise", "grouped") and args.sigma is None:
        raise Refused(f"--method {args.method} needs --sigma chunk by chunk (the noise is estimated "
                      "on whole volumes only)")
    _check_maps(args, chunked)
    if args.chunks is not None:
        parse_chunks(args.chunks)
    _check_parameters(args)
    _check_cluster(args)
