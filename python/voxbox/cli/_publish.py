"""Putting a run's outputs in place together: all of them, or none.

Every output of a run (the image, its maps, their sidecars, a Zarr folder) is
written whole under a hidden temporary name beside its own name first, so
that a full disk or a failed write stops the run before any name changes.
publish() then renames them over their names one after the other. What was
there is kept aside first, as a hidden hard link (a folder, or a file where
hard links cannot be made: renamed aside), so that a rename that fails (a
file of another user in a sticky folder, an immutable file, a name taken
since the checks) undoes the ones before it: every name is left as it was.
"""

from __future__ import annotations

import os
import shutil
import stat
import time
from typing import List, Optional, Tuple

from ._common import Refused
from ._paths import is_plain_zarr_array, temporary_name


def _remove(path: str) -> None:
    if os.path.isdir(path) and not os.path.islink(path):
        # A run stopped while the Zarr library wrote a store's metadata leaves that write going
        # on the library's own thread, which may put files back (and the folder with them)
        # while the folder goes: remove until it stays gone for a tenth of a second (2 s at most).
        for _ in range(20):
            shutil.rmtree(path, ignore_errors=True)
            time.sleep(0.1)
            if not os.path.lexists(path):
                return
    elif os.path.lexists(path):
        os.remove(path)


def _set_aside(path: str, folder: bool) -> Optional[str]:
    """Keeps what is at path under a hidden name beside it (None when nothing is there); refuses
    what this output may not replace: a folder for a file, anything but a plain Zarr array for a
    folder (the checks before the run may be out of date)."""
    if not os.path.lexists(path):
        return None
    mode = os.lstat(path).st_mode
    if folder != stat.S_ISDIR(mode) or (folder and not is_plain_zarr_array(path)):
        raise IsADirectoryError(0, "its name is taken by a folder" if stat.S_ISDIR(mode)
                                else "its name is taken by something else since the run began")
    aside = temporary_name(path, folder, ".old")
    if not folder:
        os.remove(aside)
        try:  # the old file stays in place until the new one replaces it
            os.link(path, aside, follow_symlinks=False)
            return aside
        except OSError:  # no hard links here (or not allowed for this file)
            pass
    os.replace(path, aside)
    return aside


class Outputs:
    """The outputs of one run, staged under temporary names; a context that removes whatever was
    not published."""

    def __init__(self) -> None:
        self._staged: List[Tuple[str, str, bool]] = []  # temporary, final name, folder
        self._images = 0  # the staged outputs before the sidecars

    def __enter__(self) -> "Outputs":
        return self

    def __exit__(self, *exc) -> None:
        self.discard()

    def temporary(self, path: str, suffix: str, folder: bool = False, sidecar: bool = False) -> str:
        """A new hidden temporary file (or folder) beside path, to be published as path (a
        sidecar after the outputs it describes)."""
        name = temporary_name(path, folder, suffix)
        self._staged.insert(len(self._staged) if sidecar else self._images, (name, path.rstrip("/"), folder))
        self._images += not sidecar
        return name

    def publish(self) -> None:
        """Renames every staged output over its name, each with the permissions a new file gets;
        if one fails, every name is left as it was and the run is refused."""
        umask = os.umask(0)
        os.umask(umask)
        done = []  # temporary, final, folder, aside, replaced
        try:
            for temporary, final, folder in self._staged:
                if not folder:
                    os.chmod(temporary, 0o666 & ~umask)
                done.append([temporary, final, folder, _set_aside(final, folder), False])
                os.replace(temporary, final)
                done[-1][4] = True
        except BaseException as e:
            failed = final
            for undone in reversed(done):
                self._undo(*undone)
            if isinstance(e, OSError):
                raise Refused(f"{failed}: cannot write ({e.strerror or e})") from None
            raise
        for _, _, _, aside, _ in done:
            if aside is not None:
                _remove(aside)
        self._staged, self._images = [], 0

    @staticmethod
    def _undo(temporary: str, final: str, folder: bool, aside: Optional[str], replaced: bool) -> None:
        try:
            if replaced and (folder or aside is None):
                os.replace(final, temporary)  # the new output back under its temporary name
            if aside is not None:
                os.replace(aside, final)  # over the new file, or into the name left free
                if os.path.lexists(aside):  # a hard link of the file still there: renaming did nothing
                    os.remove(aside)
        except OSError:
            pass  # as much as can be put back is put back

    def discard(self) -> None:
        """Removes the temporaries not published."""
        for temporary, _, _ in self._staged:
            _remove(temporary)
        self._staged, self._images = [], 0
