"""What the command line may read and what it may replace.

An output is written under a temporary name beside it and put in place only
when complete (voxbox.cli._publish). OUT may replace only what a run could
have written: an image file, or a folder holding one plain Zarr array (its
metadata and chunk entries, nothing else). Anything else at OUT, and any
output that would be a file the run reads (the input, the mask, their
sidecars), however it is spelt, are refused before any work.
"""

from __future__ import annotations

import json
import os
import re
import stat
import tempfile
from typing import NamedTuple, Sequence

from ._common import Refused, is_zarr

_ZARR_METADATA = {"zarr.json", ".zarray", ".zattrs"}
_CHUNK_KEY = re.compile(r"(c|\d+)([./]\d+)*")  # Zarr's chunk keys, version 2 and 3


def _kind(mode: int) -> str:
    for test, name in ((stat.S_ISDIR, "folder"), (stat.S_ISFIFO, "named pipe"),
                       (stat.S_ISCHR, "character device"), (stat.S_ISBLK, "block device"),
                       (stat.S_ISSOCK, "socket")):
        if test(mode):
            return name
    return "special file"


def check_input(path: str) -> None:
    """Refuses an input that does not exist or is not the kind its name says."""
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        raise Refused(f"{path}: no such {'Zarr array' if is_zarr(path) else 'file'}") from None
    except OSError as e:
        raise Refused(f"{path}: cannot read ({e.strerror})") from None
    if is_zarr(path):
        if not stat.S_ISDIR(mode):
            raise Refused(f"{path}: not a Zarr array (a file, not a folder)")
    elif not stat.S_ISREG(mode):
        raise Refused(f"{path}: not a NIfTI file (a {_kind(mode)})")


def is_plain_zarr_array(path: str) -> bool:
    """Whether the folder holds one Zarr array's metadata and chunks and nothing else."""
    try:
        names = set(os.listdir(path))
        if ".zarray" not in names:
            with open(os.path.join(path, "zarr.json")) as f:
                if json.load(f).get("node_type") != "array":
                    return False
    except (OSError, ValueError, AttributeError):
        return False
    for folder, subfolders, files in os.walk(path):
        top = folder == path
        for name in subfolders + files:
            if not (_CHUNK_KEY.fullmatch(name) or (top and name in _ZARR_METADATA)):
                return False
    return True


class Named(NamedTuple):
    """A file a run reads or writes, and what it is to the run ("the mask", "--residual")."""

    path: str
    role: str


def _identity(path: str):
    """What names the same file: its device and inode when it exists (whatever the spelling,
    links included), else its full name with the links of its folders resolved."""
    path = path.rstrip("/") or path
    try:
        found = os.stat(path)
        return found.st_dev, found.st_ino
    except OSError:
        return os.path.realpath(path)


def check_collisions(reads: Sequence[Named], writes: Sequence[Named]) -> None:
    """Refuses, before any work, a write that is a file the run reads, or a name two writes share."""
    seen = {}
    for read in reads:
        seen.setdefault(_identity(read.path), read)
    outputs = {}
    for write in writes:
        key = _identity(write.path)
        if key in seen:
            read = seen[key]
            hint = " or --no-sidecar" if write.role.endswith("sidecar") else ""
            raise Refused(f"{write.path}: is {read.role} {read.path}; give another output name{hint}")
        if key in outputs:
            raise Refused(f"{write.path}: names two outputs ({outputs[key].role} and {write.role}); "
                          "give them different names")
        outputs[key] = write


def check_output(source: str, path: str) -> None:
    """Refuses, before any work, an output that is the input or may not be replaced."""
    check_collisions([Named(source, "the input")], [Named(path, "OUT")])
    folder = os.path.dirname(os.path.abspath(path.rstrip("/")))
    if not os.path.isdir(folder):
        raise Refused(f"{path}: cannot write (no folder {folder})")
    if not os.path.lexists(path):
        return
    mode = os.stat(path).st_mode if os.path.exists(path) else 0
    if is_zarr(path):
        if os.path.islink(path) or not is_plain_zarr_array(path):
            raise Refused(f"{path}: exists and is not a plain Zarr array; not replaced")
    elif not stat.S_ISREG(mode):
        raise Refused(f"{path}: exists and is not a regular file (a "
                      f"{_kind(mode) if mode else 'broken link'}); not replaced")


def temporary_name(path: str, folder: bool, suffix: str) -> str:
    """A new temporary file or folder beside path, hidden, for the output being written."""
    where = os.path.dirname(os.path.abspath(path.rstrip("/")))
    try:
        if folder:
            return tempfile.mkdtemp(dir=where, prefix=".voxbox-", suffix=suffix)
        fd, name = tempfile.mkstemp(dir=where, prefix=".voxbox-", suffix=suffix)
        os.close(fd)
        return name
    except OSError as e:
        raise Refused(f"{path}: cannot write ({e.strerror})") from None
