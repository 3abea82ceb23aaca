"""The command line's run in memory: a volume, or a 4-D series volume by volume.

A series is read once as float64 and denoised in place by voxbox.denoise_series, so the
run holds the series once, plus one volume and its work memory per volume denoised at
once (two, sharing --threads); --residual keeps the input, which holds the series twice.
The per-voxel noise map (--noise-map of the local method with the Rician model) is
voldenoise_local's own, made volume after volume for a series (each call on up to
--threads threads).
"""

from __future__ import annotations

import argparse
import sys
import time
from typing import Optional, Tuple

import numpy as np

from .. import _denoise
from .._denoise import denoise_series, estimate_noise
from ._common import WITH_SIGMA, Refused, denoiser, routine
from ._nifti import NiftiOutput, read_data, read_mask, volume_shape
from ._options import maps, per_voxel_noise


def _estimate(args: argparse.Namespace, data: np.ndarray, series: bool, rician: bool,
              per_volume: bool) -> Tuple[object, str]:
    """The noise level, and how it was found (for stderr): of the volume, or of a series one for
    all volumes (the median of the volumes' estimates) or, per_volume, one per volume (the
    median for a volume with NaN or infinite voxels)."""
    model = "rician" if rician else "gaussian"
    if not series:
        sigma = estimate_noise(data, rician)
        return sigma, f"estimated noise sigma {sigma:.6g} ({model})"
    volumes = range(data.shape[-1])
    found = {k: estimate_noise(data[..., k], rician) for k in volumes
             if np.isfinite(data[..., k]).all()}
    if not found:
        raise Refused(f"{args.input}: every volume holds NaN or infinite voxels, from which the noise "
                      "cannot be estimated; give --sigma")
    median = float(np.median(list(found.values())))
    if not per_volume:
        return median, (f"estimated noise sigma {median:.6g} ({model}, the median of {len(found)} "
                        "volumes' estimates)")
    sigmas = [found.get(k, median) for k in volumes]
    return sigmas, f"estimated noise sigma per volume, {min(sigmas):.6g} to {max(sigmas):.6g} ({model})"


def _noise_level(args: argparse.Namespace, data: np.ndarray, series: bool):
    """The sigma of --method blockwise or grouped when none is given: the estimate, refused when
    it is 0 (the routines need a level above 0)."""
    sigma, said = _estimate(args, data, series, args.rician, args.sigma_per_volume)
    zero = [k for k, s in enumerate(np.atleast_1d(sigma)) if not s > 0]
    if zero:
        which = "" if np.ndim(sigma) == 0 else \
            f" of volume{'s' * (len(zero) > 1)} {', '.join(map(str, zero))} (from 0)"
        raise Refused(f"{args.input}: the estimated noise sigma{which} is 0 (no noise found in the "
                      "data); give the noise level with --sigma")
    print(f"voxbox: {said}", file=sys.stderr)
    return sigma


def _per_voxel(args: argparse.Namespace, data: np.ndarray, series: bool, mask, bar):
    """voldenoise_local's result and its per-voxel noise map, volume after volume for a series."""
    if not series:
        return _denoise.voldenoise_local(data, args.search_radius, args.block_radius, True,
                                         mask=mask, progress=bar, noise_map=True, threads=args.threads)
    out = np.empty(data.shape, order="F")
    noise = np.empty(data.shape, order="F")
    n = data.shape[-1]
    for k in range(n):
        share = None if bar is None else (lambda s, k=k: bar((k + s) / n))
        out[..., k], noise[..., k] = _denoise.voldenoise_local(
            data[..., k], args.search_radius, args.block_radius, True, mask=mask, progress=share,
            noise_map=True, threads=args.threads)
    return out, noise


def _constant_noise(data: np.ndarray, series: bool, sigma, mask):
    """The noise map of a constant level (one per volume of a series): 0 outside the mask."""
    noise = np.empty(data.shape, order="F")
    noise[...] = sigma  # a list: one per volume, along the last axis
    if mask is not None:
        noise[~np.broadcast_to(mask[..., None] if series else mask, data.shape)] = 0
    return noise


def output_images(args: argparse.Namespace, image, outputs) -> dict:
    """The run's output images, their headers checked before any work: OUT, and the maps asked
    for, by their options."""
    found = {"OUT": NiftiOutput(args.output, image, image.affine, image.shape, args.dtype, outputs,
                                descrip=f"voxbox {routine(args)}")}
    for option, path in maps(args):
        found[option] = NiftiOutput(path, image, image.affine, image.shape, args.dtype, outputs,
                                    descrip=f"voxbox {routine(args)} {option[2:]}")
    return found


def denoise_in_memory(args: argparse.Namespace, image, bar, images: dict) -> Tuple[str, dict]:
    """Denoises IN into OUT, with the maps asked for (images: see output_images); returns the
    summary line and what the sidecars record."""
    shape = volume_shape(image.shape)
    series = len(shape) == 4
    mask = read_mask(args.mask, image, shape[:3]) if args.mask is not None else None
    data = read_data(args.input, image).reshape(shape)  # a 4-D file of one volume is that volume
    record = {"sigma": args.sigma, "sigma_estimated": args.method in WITH_SIGMA and args.sigma is None,
              "volumes": shape[3] if series else 1}
    if record["sigma_estimated"]:
        args.sigma = record["sigma"] = _noise_level(args, data, series)
    noise: Optional[np.ndarray] = None
    if "--noise-map" in images and not per_voxel_noise(args):
        sigma = args.sigma
        if args.method == "local":  # the method needs none: estimated for the map
            sigma, said = _estimate(args, data, series, False, True)
            record["noise_map_sigma"] = sigma
            print(f"voxbox: {said} for --noise-map", file=sys.stderr)
        noise = _constant_noise(data, series, sigma, mask)
    start = time.perf_counter()
    if per_voxel_noise(args):
        out, noise = _per_voxel(args, data, series, mask, bar)
    elif series:
        in_place = data.dtype == np.float64 and "--residual" not in images
        out = denoise_series(data, args.method, -1, args.search_radius, args.block_radius, args.sigma,
                             args.rician, mask=mask, threads=args.threads,
                             out=data if in_place else None, progress=bar)
    else:
        masked = {} if mask is None else {"mask": mask}  # --method grouped takes none
        out = denoiser(args, _denoise, progress=bar, **masked)[0](data)
    seconds = time.perf_counter() - start
    images["OUT"].write(out.reshape(image.shape))
    if "--residual" in images:
        images["--residual"].write((data - out).reshape(image.shape))
    if "--noise-map" in images:
        images["--noise-map"].write(noise.reshape(image.shape))
    volumes = f", {shape[3]} volumes" if series else ""
    also = "".join(f", {option[2:].replace('-', ' ')} {m.path}" for option, m in images.items()
                   if option != "OUT")
    summary = (f"denoised {args.input} ({'x'.join(map(str, image.shape))}{volumes}) with "
               f"{denoiser(args, _denoise)[1]} in {seconds:.2f} s; wrote {args.output} "
               f"({args.dtype}){also}")
    return summary, record
