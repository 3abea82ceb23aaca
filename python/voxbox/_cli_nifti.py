"""NIfTI files for the command line: opened with their claims checked, written whole.

The output keeps the input's format (NIfTI-1 or NIfTI-2), affine and header;
only the data type changes. Whether the header can describe the output is
settled before any work, and integer output refuses voxels it cannot hold.
"""

from __future__ import annotations

import math
import os
from typing import Optional, Sequence, Tuple

import numpy as np

from ._cli_common import Refused, nifti_suffix, reason
from ._cli_paths import check_input, publish, temporary_name

# Deflate never compresses by more than about 1032 to 1, so a .gz file this many times
# smaller than the data its header declares cannot hold that data.
GZIP_MOST_RATIO = 1032


def _check_size(path: str, image) -> None:
    """Refuses a file too short for the data its header declares (cut off, or a lying header)."""
    header = image.header
    data = math.prod(image.shape) * header.get_data_dtype().itemsize
    size = os.path.getsize(path)
    if path.endswith(".gz"):
        enough = size * GZIP_MOST_RATIO >= data
    elif path.endswith(".nii"):
        enough = size >= int(header.get_data_offset()) + data
    else:  # other compressions bound nothing
        enough = True
    if not enough:
        raise Refused(f"{path}: cut off or not what its header says: the header declares "
                      f"{'x'.join(map(str, image.shape))} voxels ({data} bytes of data), the file "
                      f"holds {size} bytes")


def open_nifti(path: str, series: bool = False):
    """The NIfTI image at path, its data not yet read; refuses what cannot be denoised (with
    series, a 4-D series of volumes is taken)."""
    import nibabel as nib

    check_input(path)
    try:  # by its full name: the workers of a cluster open it from their own folder
        image = nib.load(os.path.abspath(path))
    except Exception as e:  # nibabel raises many kinds for a file it cannot read
        raise Refused(f"{path}: cannot read as NIfTI ({reason(e)})") from None
    if not isinstance(image, (nib.Nifti1Image, nib.Nifti2Image)):
        raise Refused(f"{path}: not a NIfTI file")
    shape = image.shape
    if len(volume_shape(shape)) > (4 if series else 3):
        what = "2-D and 3-D volumes and 4-D series" if series else "2-D and 3-D volumes"
        raise Refused(f"{path}: {len(volume_shape(shape))}-D volume ({'x'.join(map(str, shape))}); "
                      f"only {what} are denoised")
    _check_size(path, image)
    return image


def volume_shape(shape: Sequence[int]) -> Tuple[int, ...]:
    """The shape without trailing extents of 1 beyond the third: a 4-D file of one volume is
    that volume."""
    shape = tuple(shape)
    while len(shape) > 3 and shape[-1] == 1:
        shape = shape[:-1]
    return shape


def read_mask(path: str, image, shape: Sequence[int], chunks: Optional[Sequence[int]] = None):
    """The mask at path as booleans, refused unless it lies on the image's grid of `shape`; with
    chunks, a dask array read chunk by chunk from the file."""
    mask = open_nifti(path)
    if volume_shape(mask.shape) != tuple(shape):
        raise Refused(f"{path}: the mask is {'x'.join(map(str, mask.shape))} voxels, a volume of "
                      f"the input {'x'.join(map(str, shape))}; give a mask on the input's grid")
    if not np.allclose(mask.affine, image.affine):
        raise Refused(f"{path}: the mask's affine differs from the input's (another grid); "
                      "resample the mask first")
    if chunks is not None:
        import dask.array as da

        lazy = da.from_array(mask.dataobj, chunks=tuple(chunks) + (1,) * (len(mask.shape) - 3),
                             asarray=True, fancy=False)
        return lazy.reshape(tuple(shape)) != 0
    return read_data(path, mask).reshape(shape) != 0


def read_data(path: str, image) -> np.ndarray:
    """The image's data as float64, or complex as stored, so that the routine's checks refuse it."""
    try:
        if image.get_data_dtype().kind == "c":
            return np.asanyarray(image.dataobj)
        return image.get_fdata(dtype=np.float64)
    except Exception as e:
        raise Refused(f"{path}: cannot read as NIfTI ({reason(e)})") from None


class NiftiOutput:
    """An output file whose header was checked before the run; write() puts the data in."""

    def __init__(self, path: str, image, affine, shape: Sequence[int], dtype: str,
                 descrip: str = "") -> None:
        import nibabel as nib

        nifti_suffix(path)
        self.path, self.dtype, self.shape = path, dtype, tuple(shape)
        if image is None:  # a Zarr input: NIfTI-2 only when NIfTI-1's 16-bit extents are too small
            fits = max(shape, default=1) <= np.iinfo(np.int16).max
            self.kind = nib.Nifti1Image if fits else nib.Nifti2Image
            self.header = self.kind.header_class()
        else:
            self.kind, self.header = type(image), image.header.copy()
        self.affine = np.eye(4) if affine is None else affine
        try:
            self.header.set_data_shape(shape)
            self.header.set_data_dtype(dtype)
            if descrip:  # the field holds 80 bytes
                self.header["descrip"] = descrip.encode()[:80]
        except Exception as e:
            label = "NIfTI-2" if issubclass(self.kind, nib.Nifti2Image) else "NIfTI-1"
            raise Refused(f"{path}: cannot write this volume as {label} ({reason(e)})") from None

    def write(self, data: np.ndarray) -> None:
        """Writes under a temporary name in the output's folder, then renames."""
        if np.dtype(self.dtype).kind != "f" and not np.isfinite(data).all():
            raise Refused(f"{self.path}: the result holds NaN or infinite voxels, which {self.dtype} "
                          "cannot hold; use --dtype float32 or float64")
        out = self.kind(data, self.affine, self.header)
        out.header.set_slope_inter(None, None)  # scaling chosen anew for integer types
        temporary = temporary_name(self.path, False, nifti_suffix(self.path))
        try:
            out.to_filename(temporary)
            publish(temporary, self.path)
        except BaseException as e:
            if os.path.exists(temporary):
                os.remove(temporary)
            if isinstance(e, OSError):
                raise Refused(f"{self.path}: cannot write ({e.strerror or e})") from None
            if isinstance(e, Exception):  # nibabel's own
                raise Refused(f"{self.path}: cannot write as {self.dtype} ({reason(e)})") from None
            raise
