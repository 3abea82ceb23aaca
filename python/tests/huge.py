"""Arrays far larger than memory, for the checks that refuse them before reading a byte."""

import mmap
import sys

import numpy as np
import pytest

# Linux's MAP_NORESERVE: the mapping takes no memory until its pages are touched.
_NORESERVE = getattr(mmap, "MAP_NORESERVE", 0x4000)


def zeros_unbacked(shape):
    """A Fortran-ordered float64 array of the shape over an unbacked anonymous mapping."""
    if not sys.platform.startswith("linux"):
        pytest.skip("unbacked mappings are made for Linux only")
    size = int(np.prod(shape, dtype=np.uint64)) * 8
    try:
        buffer = mmap.mmap(-1, size, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS | _NORESERVE)
    except (OSError, OverflowError) as e:
        pytest.skip(f"no {size >> 30} GiB of address space: {e}")
    return np.ndarray(shape, dtype=np.float64, buffer=buffer, order="F")
