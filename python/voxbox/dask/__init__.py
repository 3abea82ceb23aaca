"""voxbox on dask arrays: volumes beyond one machine's memory, with the same bits.

The functions take dask arrays (NumPy arrays are accepted too) with the
arguments, checks and identifiers of the in-memory functions, and return lazy
dask arrays of the same shape: ``.compute()`` them, or write them with
``to_zarr``. The checks run before the graph is built, so a refused call
raises :class:`voxbox.VoxboxError` at once and computes nothing. For any
chunking and any number of workers, every result is identical to the bit to
the in-memory call on the whole array.

They run on any dask scheduler; for several processes or machines start a
``dask.distributed`` client first (``Client(LocalCluster(n_workers=N))``, or
``Client("tcp://host:8786")`` for a running cluster). Each function's help
states the memory a task needs.
"""

from ._denoise import voldenoise, voldenoise_grouped, voldenoise_local
from ._eigpair import eigpairfield
from ._plan import ChunkingWarning
from ._smooth import windowsum

__all__ = ["windowsum", "eigpairfield", "voldenoise", "voldenoise_local", "voldenoise_grouped", "ChunkingWarning"]
