"""The command line: denoise an MR volume or series.

    voxbox denoise IN OUT [options]        (or: python3 -m voxbox denoise ...)

IN is any 2-D to 4-D image nibabel reads (NIfTI, MGH, Analyze...); OUT's
suffix names its format (.nii, .nii.gz, .mgz, .mgh). With --chunks,
--workers or --scheduler, or a Zarr input or output, the run goes chunk by
chunk through voxbox.dask (see voxbox.cli._chunked).

A 4-D file is a series, denoised volume by volume (voxbox.denoise_series).
Every output gets a JSON sidecar (voxbox.cli._sidecar) unless --no-sidecar;
--noise-map and --residual write maps beside OUT.

Bad input (a missing or unreadable file, more than four dimensions, an
output that is a file the run reads or may not be replaced, bad options)
ends with one line on stderr and exit status 2, Ctrl-C with 130, SIGTERM
with 143 and SIGHUP with 129; every output is written under a temporary
name in its own folder and all are put in place together only when complete
(voxbox.cli._publish), so a failed run leaves no output and keeps what was
there.
"""

from ._parser import build_parser, options
from ._run import denoise, error_line, main

__all__ = ["main", "options", "build_parser", "denoise", "error_line"]
