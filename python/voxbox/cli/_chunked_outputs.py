"""The images a chunked run writes: OUT, and the maps asked for (--noise-map, --residual).

Each is a lazy array of the input's shape. An image file (NIfTI, MGH) is
assembled in memory and written whole; a Zarr store is written chunk by
chunk. An image file of 2^31 voxels or more is written as a Zarr store of
its name with .zarr instead (the summary says so). All are computed in one
run of the graph, so that every chunk is denoised once, and staged in the
run's outputs (voxbox.cli._publish), which puts them in place together.

The maps hold what the in-memory run's hold, to the bit: the residual is the
input (as float64) minus the result; the noise map of --method blockwise is
its constant sigma, and that of --method local with the Rician model
voldenoise_local's own per-voxel map; each 0 outside the mask.
"""

from __future__ import annotations

import argparse
from typing import Dict, List, NamedTuple

import numpy as np

from ._common import ZARR_SUFFIX, image_suffix, is_zarr, routine
from ._nifti import NiftiOutput
from ._options import check_dtype, maps, per_voxel_noise
from ._paths import Named, check_collisions, check_output

LARGE_OUTPUT = 2 ** 31  # voxels; an image file of this many or more is written as Zarr


class Planned(NamedTuple):
    """An image of the run: its option ("OUT", "--noise-map", "--residual"), the name asked for
    and the name written (a .zarr one for an image file too large)."""

    option: str
    asked: str
    path: str


def plan(args: argparse.Namespace, voxels: int) -> List[Planned]:
    """The run's images, those too large for an image file renamed; the new names refused, before
    any work, as the asked ones were."""
    images = []
    for option, asked in [("OUT", args.output)] + maps(args):
        path = asked
        if not is_zarr(asked) and voxels >= LARGE_OUTPUT:
            path = asked[: -len(image_suffix(asked))] + ZARR_SUFFIX
        images.append(Planned(option, asked, path))
    renamed = [p for p in images if p.path != p.asked]
    check_collisions([Named(args.input, "the input")], [Named(p.path, p.option) for p in images])
    for p in renamed:
        check_output(args.input, p.path)
        check_dtype(p.path, args.dtype)
    return images


def lazy_images(args: argparse.Namespace, volume, result, mask) -> Dict[str, object]:
    """The lazy array of every image of the run, by option: result is the call's (with the per-voxel
    noise map, the pair), volume the input and mask (3-D, or None) as the call took them."""
    out, noise = result if per_voxel_noise(args) else (result, None)
    arrays = {"OUT": out}
    if args.noise_map is not None and noise is None:  # the constant sigma of --method blockwise
        import dask.array as da

        noise = da.full(out.shape, float(args.sigma), chunks=out.chunks)
        if mask is not None:
            inside = mask if out.ndim == mask.ndim else mask[..., None]
            noise = da.where(inside, noise, 0.0)
    if noise is not None:
        arrays["--noise-map"] = noise
    if args.residual is not None:
        arrays["--residual"] = volume.astype(np.float64) - out
    return arrays


def also_written(images: List[Planned]) -> str:
    """The maps written, for the summary line: ", noise map PATH, residual PATH"."""
    return "".join(f", {p.option[2:].replace('-', ' ')} {p.path}" for p in images if p.option != "OUT")


def notes(images: List[Planned]) -> str:
    """What the summary says of the images written as Zarr instead."""
    return "".join(f" (too large for an image file in memory: Zarr instead of {p.asked})"
                   for p in images if p.path != p.asked)


def image_files(args: argparse.Namespace, images: List[Planned], image, affine, shape, outputs):
    """NiftiOutput of each image written as an image file, by option, its header checked now."""
    descrip = f"voxbox {routine(args)}"
    return {p.option: NiftiOutput(p.path, image, affine, shape, args.dtype, outputs,
                                  descrip=descrip if p.option == "OUT" else f"{descrip} {p.option[2:]}")
            for p in images if not is_zarr(p.path)}
