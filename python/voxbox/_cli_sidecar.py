"""The JSON sidecar of a command-line output: how it was made, beside it.

OUT's sidecar is OUT without its suffix (.nii.gz, .nii or .zarr) and with .json, as
BIDS names them. Its temporary file is made before any work, so a sidecar that
cannot be written is refused first; it is filled and renamed over the sidecar
only after the output is written.
"""

from __future__ import annotations

import datetime
import hashlib
import json
import os
import stat

from ._cli_common import NIFTI_SUFFIXES, ZARR_SUFFIX, Refused
from ._cli_paths import publish, temporary_name


def sidecar_path(path: str) -> str:
    path = path.rstrip("/")
    for suffix in NIFTI_SUFFIXES + (ZARR_SUFFIX,):
        if path.endswith(suffix):
            return path[: -len(suffix)] + ".json"
    return path + ".json"


def sha256(path: str):
    """The file's SHA-256 in hex; None for a folder (a Zarr array)."""
    if os.path.isdir(path):
        return None
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


class Sidecar:
    """A sidecar for `output`, its temporary made now; write() puts it in place."""

    def __init__(self, source: str, output: str) -> None:
        self.path = sidecar_path(output)
        theirs = sidecar_path(source)
        if os.path.lexists(self.path):
            if os.path.lexists(theirs) and os.path.samefile(self.path, theirs):
                raise Refused(f"{self.path}: is the input's sidecar; give another output name "
                              "or --no-sidecar")
            mode = os.lstat(self.path).st_mode
            if not stat.S_ISREG(mode):
                raise Refused(f"{self.path}: the sidecar's name is taken by something that is not a "
                              "regular file; not replaced (or give --no-sidecar)")
        self.temporary = temporary_name(self.path, False, ".json")

    def write(self, record: dict) -> None:
        record = {**record, "date": datetime.datetime.now(datetime.timezone.utc)
                  .isoformat(timespec="seconds").replace("+00:00", "Z")}
        try:
            with open(self.temporary, "w") as f:
                json.dump(record, f, indent=2)
                f.write("\n")
            publish(self.temporary, self.path)
        except OSError as e:
            raise Refused(f"{self.path}: cannot write ({e.strerror or e})") from None
        finally:
            self.discard()

    def discard(self) -> None:
        if os.path.exists(self.temporary):
            os.remove(self.temporary)
