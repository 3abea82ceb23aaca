"""The command line's run in memory: a NIfTI volume, or a 4-D series volume by volume.

A series is read once as float64 and denoised in place by voxbox.denoise_series, so the
run holds the series once, plus one volume and its work memory per thread.
"""

from __future__ import annotations

import argparse
import sys
import time
from typing import Tuple

import numpy as np

from . import _denoise
from ._cli_common import Refused, denoiser, routine
from ._cli_nifti import NiftiOutput, read_data, read_mask, volume_shape
from ._noise import estimate_noise
from ._series import denoise_series

SERIES_THREADS = 2  # volumes at a time; each call also runs on the library's own threads


def _estimate(args: argparse.Namespace, data: np.ndarray, series: bool):
    """The noise level: of the volume, or of a series one for all volumes (the median of the
    volumes' estimates) or, with --sigma-per-volume, one per volume."""
    model = "rician" if args.rician else "gaussian"
    if not series:
        sigma = estimate_noise(data, args.rician)
        print(f"voxbox: estimated noise sigma {sigma:.6g} ({model})", file=sys.stderr)
        return sigma
    volumes = range(data.shape[-1])
    found = {k: estimate_noise(data[..., k], args.rician) for k in volumes
             if np.isfinite(data[..., k]).all()}
    if not found:
        raise Refused(f"{args.input}: every volume holds NaN or infinite voxels, from which the noise "
                      "cannot be estimated; give --sigma")
    median = float(np.median(list(found.values())))
    if not args.sigma_per_volume:
        print(f"voxbox: estimated noise sigma {median:.6g} ({model}, the median of {len(found)} "
              "volumes' estimates)", file=sys.stderr)
        return median
    sigmas = [found.get(k, median) for k in volumes]
    print(f"voxbox: estimated noise sigma per volume, {min(sigmas):.6g} to {max(sigmas):.6g} "
          f"({model})", file=sys.stderr)
    return sigmas


def denoise_in_memory(args: argparse.Namespace, image, bar) -> Tuple[str, dict]:
    """Denoises IN into OUT; returns the summary line and what the sidecar records."""
    shape = volume_shape(image.shape)
    series = len(shape) == 4
    mask = read_mask(args.mask, image, shape[:3]) if args.mask is not None else None
    output = NiftiOutput(args.output, image, image.affine, image.shape, args.dtype,
                         descrip=f"voxbox {routine(args)}")
    data = read_data(args.input, image)
    data = data.reshape(shape)  # a 4-D file of one volume is that volume
    estimated = args.method == "blockwise" and args.sigma is None
    if estimated:
        args.sigma = _estimate(args, data, series)
    call, how = denoiser(args, _denoise, progress=bar, mask=mask)
    if series:
        call = lambda v: denoise_series(  # noqa: E731
            v, args.method, -1, args.search_radius, args.block_radius, args.sigma, args.rician,
            mask=mask, threads=SERIES_THREADS, out=v if v.dtype == np.float64 else None, progress=bar)
    start = time.perf_counter()
    out = call(data)
    seconds = time.perf_counter() - start
    output.write(out.reshape(image.shape))
    volumes = f", {shape[3]} volumes" if series else ""
    summary = (f"denoised {args.input} ({'x'.join(map(str, image.shape))}{volumes}) with {how} "
               f"in {seconds:.2f} s; wrote {args.output} ({args.dtype})")
    record = {"sigma": args.sigma, "sigma_estimated": estimated,
              "volumes": shape[3] if series else 1}
    return summary, record
