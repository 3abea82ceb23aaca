"""What the command line's in-memory and chunked runs share: refusals, names, the call."""

from __future__ import annotations

import argparse
import inspect
import signal

from .._denoise import voldenoise_grouped

EXIT_BAD_INPUT = 2
EXIT_INTERRUPTED = 128 + signal.SIGINT  # 130, as a shell reports a command stopped by Ctrl-C
# The names of the images the command line writes, by the format their suffix names (the
# formats nibabel writes reliably).
NIFTI_SUFFIXES = (".nii.gz", ".nii")
MGH_SUFFIXES = (".mgz", ".mgh")
OUTPUT_SUFFIXES = NIFTI_SUFFIXES + MGH_SUFFIXES
ZARR_SUFFIX = ".zarr"
DTYPES = ("float32", "float64", "int16", "uint16", "int32", "uint8")
DEFAULT_CHUNK = 128  # voxels per axis of a chunked run
# Every chunk is a task of the graph (with the slices of its neighbours), built and
# optimised in this process before the run: about 4 ms and 70 kB a chunk at 27,000 chunks
# (dask's optimisation grows a little faster than the count), so that this many take about
# five minutes and 3.5 GB. A 10^11-voxel volume in 128^3 chunks fits.
MOST_CHUNKS = 50_000
# The routine of each --method, and the methods that take a noise level (given or estimated).
ROUTINES = {"local": "voldenoise_local", "blockwise": "voldenoise", "grouped": "voldenoise_grouped"}
WITH_SIGMA = ("blockwise", "grouped")
# voldenoise_grouped's first pass when it is given none, as the sidecar names it.
GROUPED_PILOT = ("voldenoise(volume, 5, 1, sigma, rician), refined by voldenoise_grouped with step + 1 and "
                 "3/4 of group_size")


# Characters that break a line (as str.splitlines sees it) or act on a terminal: a refusal
# shows them escaped, so that it stays one line whatever names it quotes.
_ESCAPED = {c: chr(c).encode("unicode_escape").decode()
            for c in [*range(0x20), *range(0x7F, 0xA0), 0x2028, 0x2029]}


class Refused(Exception):
    """Bad input: reported as one line, exit status 2."""


class Terminated(KeyboardInterrupt):
    """SIGTERM or SIGHUP: stops the run and cleans up as Ctrl-C does, with the status a shell
    gives a command the signal ended (128 + its number)."""

    def __init__(self, signum: int) -> None:
        super().__init__(signum)
        self.status = 128 + signum
        self.said = "voxbox: terminated" + ("" if signum == signal.SIGTERM else " (hangup)")


def reason(e: BaseException) -> str:
    """An exception as a reason on one line; some libraries raise with an empty message."""
    return " ".join(str(e).split()) or type(e).__name__


def one_line(text: str) -> str:
    return text.translate(_ESCAPED)


def is_zarr(path: str) -> bool:
    return path.rstrip("/").endswith(ZARR_SUFFIX)


def image_suffix(path: str) -> str:
    """The suffix of an output image's name, which names its format."""
    for suffix in OUTPUT_SUFFIXES:
        if path.endswith(suffix):
            return suffix
    raise Refused(f"{path}: the name must end in .nii, .nii.gz, .mgz or .mgh")


def parameters(args: argparse.Namespace) -> dict:
    """The method's own parameters, as the sidecar records them: the radii, or for --method
    grouped the sizes it runs with (its keywords' defaults) and its first pass."""
    if args.method != "grouped":
        return {"search_radius": args.search_radius, "block_radius": args.block_radius}
    sizes = {name: p.default for name, p in inspect.signature(voldenoise_grouped).parameters.items()
             if p.kind == p.KEYWORD_ONLY and type(p.default) is int}
    return {**sizes, "pilot": GROUPED_PILOT}


def denoiser(args: argparse.Namespace, module, **extra):
    """The call on a volume (on up to --threads threads), and how it is described."""
    extra["threads"] = args.threads
    if args.method in WITH_SIGMA:
        sigma = (f"{min(args.sigma):g} to {max(args.sigma):g} per volume"
                 if isinstance(args.sigma, list) else f"{args.sigma:g}")
    if args.method == "grouped":
        sizes = ", ".join(f"{name}={value}" for name, value in parameters(args).items() if name != "pilot")
        how = f"voldenoise_grouped ({sizes}, sigma={sigma}"
        call = lambda v: module.voldenoise_grouped(v, args.sigma, args.rician, **extra)  # noqa: E731
    elif args.method == "blockwise":
        how = f"voldenoise (v={args.search_radius}, f={args.block_radius}, sigma={sigma}"
        call = lambda v: module.voldenoise(v, args.search_radius, args.block_radius,  # noqa: E731
                                           args.sigma, args.rician, **extra)
    else:
        how = f"voldenoise_local (v={args.search_radius}, f={args.block_radius}"
        call = lambda v: module.voldenoise_local(v, args.search_radius,  # noqa: E731
                                                 args.block_radius, args.rician, **extra)
    return call, how + (", rician)" if args.rician else ", gaussian)")


def routine(args: argparse.Namespace) -> str:
    """The routine a denoise run calls."""
    return ROUTINES[args.method]
