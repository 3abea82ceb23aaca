"""Image files for the command line: opened with their claims checked, written whole.

Input is any 2-D to 4-D image nibabel reads (NIfTI-1 and -2, single files or
pairs, Analyze, MGH...). The output's format is the one its suffix names
(.nii and .nii.gz: NIfTI, .mgz and .mgh: MGH); NIfTI output of a NIfTI
input keeps its format (NIfTI-1 or NIfTI-2), affine and header, only the
data type changing, and output of another format keeps the affine and what
its header can say. Whether the header can describe the output is settled
before any work, and integer output refuses voxels it cannot hold.
"""

from __future__ import annotations

import math
import os
from typing import Optional, Sequence, Tuple

import numpy as np

from ._common import MGH_SUFFIXES, Refused, image_suffix, reason
from ._paths import check_input
from ._publish import Outputs

# Deflate never compresses by more than about 1032 to 1, so a .gz file this many times
# smaller than the data its header declares cannot hold that data.
GZIP_MOST_RATIO = 1032


def _check_size(path: str, image) -> None:
    """Refuses a file too short for the data its header declares (cut off, or a lying header)."""
    header = image.header
    data = math.prod(image.shape) * header.get_data_dtype().itemsize
    holder = image.file_map["image"].filename  # the data's own file (x.img of a pair)
    size = os.path.getsize(holder) if holder and os.path.isfile(holder) else None
    if size is None or not hasattr(header, "get_data_offset"):
        enough = True  # nothing to measure against
    elif holder.endswith((".gz", ".mgz")):
        enough = size * GZIP_MOST_RATIO >= data
    elif holder.endswith((".bz2", ".zst")):  # other compressions bound nothing
        enough = True
    else:
        enough = size >= int(header.get_data_offset()) + data
    if not enough:
        raise Refused(f"{path}: cut off or not what its header says: the header declares "
                      f"{'x'.join(map(str, image.shape))} voxels ({data} bytes of data), the file "
                      f"holds {size} bytes")


def open_nifti(path: str, series: bool = False):
    """The image at path, its data not yet read; refuses what cannot be denoised (with series,
    a 4-D series of volumes is taken)."""
    import nibabel as nib

    check_input(path)
    try:  # by its full name: the workers of a cluster open it from their own folder
        image = nib.load(os.path.abspath(path))
    except Exception as e:  # nibabel raises many kinds for a file it cannot read
        raise Refused(f"{path}: cannot read as an image ({reason(e)})") from None
    if not isinstance(image, nib.spatialimages.SpatialImage):
        raise Refused(f"{path}: not an image volume (nibabel reads it as {type(image).__name__})")
    shape = image.shape
    if len(volume_shape(shape)) > (4 if series else 3):
        what = "2-D and 3-D volumes and 4-D series" if series else "2-D and 3-D volumes"
        raise Refused(f"{path}: {len(volume_shape(shape))}-D volume ({'x'.join(map(str, shape))}); "
                      f"only {what} are denoised")
    _check_size(path, image)
    return image


def image_files(image) -> list:
    """The files an opened image is read from (a pair's header and data, an Analyze .mat)."""
    return [h.filename for h in image.file_map.values() if isinstance(h.filename, str)]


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
        raise Refused(f"{path}: cannot read its data ({reason(e)})") from None


def _output_kind(path: str, image, shape: Sequence[int]):
    """The image class OUT's suffix names: NIfTI keeps a NIfTI input's own (1 or 2), else
    NIfTI-2 only when NIfTI-1's 16-bit extents are too small."""
    import nibabel as nib

    if image_suffix(path) in MGH_SUFFIXES:
        return nib.MGHImage
    if isinstance(image, (nib.Nifti1Image, nib.Nifti2Image)):
        return type(image)
    return nib.Nifti1Image if max(shape, default=1) <= np.iinfo(np.int16).max else nib.Nifti2Image


class NiftiOutput:
    """An output image (NIfTI or MGH, by its suffix) whose header was checked before the run;
    write() writes it under a temporary name of outputs, to be published with the run's others."""

    def __init__(self, path: str, image, affine, shape: Sequence[int], dtype: str, outputs: Outputs,
                 descrip: str = "") -> None:
        import nibabel as nib

        self.path, self.dtype, self.shape, self.outputs = path, dtype, tuple(shape), outputs
        self.kind = _output_kind(path, image, shape)
        self.label = {nib.Nifti1Image: "NIfTI-1", nib.Nifti2Image: "NIfTI-2"}.get(self.kind, "MGH")
        self.affine = np.eye(4) if affine is None else affine
        try:
            if image is None:  # a Zarr input
                self.header = self.kind.header_class()
            elif type(image) is self.kind:
                self.header = image.header.copy()
            else:  # what the other format's header can say (its extents, voxel sizes, units)
                self.header = self.kind.header_class.from_header(image.header)
            self.header.set_data_shape(shape)
            self.header.set_data_dtype(np.dtype(dtype))  # MGH takes no names of types
            if descrip and "descrip" in self.header.keys():  # the field holds 80 bytes
                self.header["descrip"] = descrip.encode()[:80]
        except Exception as e:
            raise Refused(f"{path}: cannot write this volume as {self.label} ({reason(e)})") from None

    def write(self, data: np.ndarray) -> None:
        """Writes the data under a temporary name beside the output."""
        if np.dtype(self.dtype).kind != "f" and not np.isfinite(data).all():
            raise Refused(f"{self.path}: the result holds NaN or infinite voxels, which {self.dtype} "
                          "cannot hold; use --dtype float32 or float64")
        out = self.kind(data, self.affine, self.header)
        if self.label != "MGH":
            out.header.set_slope_inter(None, None)  # scaling chosen anew for integer types
        temporary = self.outputs.temporary(self.path, image_suffix(self.path))
        try:
            out.to_filename(temporary)
        except OSError as e:
            raise Refused(f"{self.path}: cannot write ({e.strerror or e})") from None
        except Exception as e:  # nibabel's own
            raise Refused(f"{self.path}: cannot write as {self.dtype} ({reason(e)})") from None
