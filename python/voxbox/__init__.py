"""voxbox: exact image and volume routines on NumPy arrays.

The functions take and return NumPy arrays with GNU Octave's conventions:
axis 0 is the first dimension, arrays are read and written in Fortran order
(a Fortran-ordered float64 argument is used without a copy, anything else real
is converted once), and every routine checks its arguments with the same
rules, identifiers and messages as the Octave modules, raising
:class:`VoxboxError`. Each call releases the GIL while it computes, and the
results are the same bits as Octave's, on any machine and thread count.
"""

import os as _os
import sys as _sys


def _as_command() -> bool:
    """Whether this import starts the command line: `python -m voxbox` (argv[0] is "-m"
    while the module is found) or the installed `voxbox` script."""
    name = _os.path.basename(_sys.argv[0]) if _sys.argv else ""
    return name == "-m" or _os.path.splitext(name)[0] == "voxbox"


try:
    from . import _core
    from ._core import build_info  # the library build this package runs, for bug reports
    from ._errors import VoxboxError, VoxboxMemoryError
    from ._denoise import denoise_series, estimate_noise, voldenoise, voldenoise_grouped, voldenoise_local
    from ._eigpair import eigpairfield
    from ._patch import patchgather, patchscatter, patchtally
    from ._smooth import windowsum
except KeyboardInterrupt:
    # Ctrl-C while NumPy and the extension load, in the first part of a second of a command-line
    # run, ends as it does later: one line and status 130, no traceback. An import by a program
    # of its own gets the KeyboardInterrupt.
    if not _as_command():
        raise
    print("\nvoxbox: interrupted", file=_sys.stderr)
    raise SystemExit(130) from None

__all__ = ["VoxboxError", "VoxboxMemoryError", "patchgather", "patchscatter", "patchtally",
           "windowsum", "eigpairfield", "voldenoise", "voldenoise_local",
           "voldenoise_grouped", "denoise_series", "estimate_noise"]
__version__ = _core.__version__
