"""The exceptions a refused call raises, and the messages only the Python host has.

The seven routines of the library take their reasons and messages from its one table (the
routines' <routine>_protocol.h, read through the extension); HOST_MESSAGES below adds the refusals only this host makes in them.
The routines written in Python have theirs in PYTHON_MESSAGES. Both are written here only;
:func:`message_table` serves every routine, and the docstrings, tests and the documentation's
error table are held to it.
"""

from __future__ import annotations

from contextlib import contextmanager
from typing import Iterator, List, Tuple

# The most threads a call may be given (threads=), the library's own bound; the refusal of
# any other count, by every call that takes one.
MOST_THREADS = 1024
_INVALID_THREADS = ("invalidThreads", f"The thread count must be a whole number from 1 to {MOST_THREADS}.")

# The refusals of the routines written in Python, in the order of their checks. A reason
# without a sentence (None) is one every routine shares: its sentence is the library's own.
PYTHON_MESSAGES = {
    "estimate_noise": (
        ("invalidVolume", "The volume must be a non-empty real numeric array of two or three dimensions."),
        ("tooSmall", "The volume must have at least 9 voxels along at least two of its axes."),
        ("nonFinite", "The volume must hold only finite values."),
        ("outOfRange", "The volume's values must lie within the range of double (below about 1.8e308 "
                       "in magnitude)."),
        ("invalidRicianSwitch", "The Rician switch must be a bool."),
        ("negativeMagnitude", "Magnitude (Rician) data must not be negative."),
        ("outOfMemory", None),
    ),
    "denoise_series": (
        ("invalidSeries", "The series must be a real numeric array of four dimensions."),
        ("invalidMethod", "The method must be 'local', 'blockwise' or 'grouped'."),
        ("inapplicableArgument", "Method 'grouped' takes no search_radius or block_radius."),
        ("invalidAxis", "The axis must be one of the series' four axes."),
        ("invalidNoiseLevel", "Sigma must be one number or one per volume: method 'blockwise' needs "
                              "it, method 'grouped' estimates it when not given, method 'local' "
                              "takes none."),
        _INVALID_THREADS,
        ("invalidOutput", "The output must be a writable float64 array of the series' shape."),
        ("outOfMemory", None),
    ),
}

# The refusals this host adds to the library's routines, which no other host can make: the
# thread count is a keyword of the Python calls, checked before the routine's own checks; the
# chunked calls (voxbox.dask) plan chunks before any work, and only the Python calls take a
# mask. Each routine's are listed after its own checks, before outOfMemory and interrupted.
_UNKNOWN_CHUNK_SIZES = ("unknownChunkSizes",
                        "The dask array's chunk sizes must be known; call its compute_chunk_sizes() first.")
_HALO_TOO_LARGE = ("haloTooLarge", "The halo of %d voxels leaves no chunking whose regions hold fewer "
                                   "than 2^31 voxels; use a smaller search radius or block size.")
_MASK_MISMATCH = ("maskMismatch", "The mask must have the volume's extents.")
HOST_MESSAGES = {
    "patchgather": (_INVALID_THREADS,),
    "patchscatter": (_INVALID_THREADS,),
    "windowsum": (_UNKNOWN_CHUNK_SIZES,),
    "eigpairfield": (_INVALID_THREADS, _UNKNOWN_CHUNK_SIZES),
    "voldenoise": (_INVALID_THREADS, _MASK_MISMATCH, _UNKNOWN_CHUNK_SIZES, _HALO_TOO_LARGE),
    "voldenoise_local": (_INVALID_THREADS, _MASK_MISMATCH, _UNKNOWN_CHUNK_SIZES, _HALO_TOO_LARGE),
    "voldenoise_grouped": (_INVALID_THREADS, _MASK_MISMATCH, _UNKNOWN_CHUNK_SIZES, _HALO_TOO_LARGE),
}


class VoxboxError(ValueError):
    """A call the routine refused.

    ``identifier`` is ``"<routine>:<reason>"`` (for example
    ``"patchgather:invalidBlockSize"``), the same identifier GNU Octave gives;
    ``str(error)`` is Octave's message, ``"<routine>: <sentence>"``, and
    ``message`` the sentence alone.
    """

    def __init__(self, identifier: str, message: str) -> None:
        self.identifier = identifier
        self.routine, _, self.reason = identifier.partition(":")
        self.message = message
        super().__init__(f"{self.routine}: {message}")

    def __reduce__(self):
        # Rebuilt from the constructor's own arguments (BaseException's default passes
        # str(self) alone), so that copies, process pools and dask workers keep the identifier.
        return type(self), (self.identifier, self.message), self.__dict__


class VoxboxMemoryError(VoxboxError, MemoryError):
    """The memory a call needs could not be had (``<routine>:outOfMemory``)."""


def make_error(identifier: str, message: str) -> VoxboxError:
    """The exception for a refused call; the extension raises what this returns."""
    if identifier.endswith(":outOfMemory"):
        return VoxboxMemoryError(identifier, message)
    return VoxboxError(identifier, message)


def message_table(routine: str) -> List[Tuple[str, str]]:
    """Every (reason, message) a routine can refuse a call with, in the order of its checks:
    for the library's routines its table with HOST_MESSAGES' before outOfMemory, for the
    routines written in Python PYTHON_MESSAGES."""
    from . import _core

    if routine not in PYTHON_MESSAGES:
        table = [tuple(entry) for entry in _core.message_table(routine)]
        at = [reason for reason, _ in table].index("outOfMemory")
        return table[:at] + list(HOST_MESSAGES.get(routine, ())) + table[at:]
    shared = dict(_core.message_table("voldenoise"))  # holds every reason the routines share
    return [(reason, shared[reason] if message is None else message)
            for reason, message in PYTHON_MESSAGES[routine]]


def table_error(routine: str, reason: str, number: int = 0) -> VoxboxError:
    """The error for a refusal made on the Python side, its message from :func:`message_table`
    (a message's %d is the number)."""
    message = dict(message_table(routine))[reason].replace("%d", str(number))
    return make_error(f"{routine}:{reason}", message)


@contextmanager
def memory_refused(routine: str) -> Iterator[None]:
    """NumPy's MemoryError in the block ends the call as ``<routine>:outOfMemory``, as the
    library's own allocations do."""
    try:
        yield
    except VoxboxError:
        raise
    except MemoryError:
        raise table_error(routine, "outOfMemory") from None
