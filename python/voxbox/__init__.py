"""voxbox: exact image and volume routines on NumPy arrays.

The functions take and return NumPy arrays with GNU Octave's conventions:
axis 0 is the first dimension, arrays are read and written in Fortran order
(a Fortran-ordered float64 argument is used without a copy, anything else real
is converted once), and every routine checks its arguments with the same
rules, identifiers and messages as the Octave modules, raising
:class:`VoxboxError`. Each call releases the GIL while it computes, and the
results are the same bits as Octave's, on any machine and thread count.
"""

from . import _core
from ._core import build_info  # the library build this package runs, for bug reports
from ._errors import VoxboxError, VoxboxMemoryError
from ._denoise import voldenoise, voldenoise_local
from ._eigpair import eigpairfield
from ._noise import estimate_noise
from ._series import denoise_series
from ._patch import patchgather, patchscatter, patchtally
from ._smooth import windowsum

__all__ = ["VoxboxError", "VoxboxMemoryError", "patchgather", "patchscatter", "patchtally",
           "windowsum", "eigpairfield", "voldenoise", "voldenoise_local",
           "denoise_series", "estimate_noise"]
__version__ = _core.__version__
