"""
The command line on a NIfTI file
================================

``voxbox denoise`` reads a NIfTI volume, denoises it and writes the result on the input's grid, with a
JSON sidecar beside each output (:doc:`../guide/command_line`). Here the input is a crop of the real
T1 head with Rician noise of 5 % of its maximum, written as ``in.nii.gz``; the run asks for two more
outputs: the noise map (``--noise-map``, here the per-voxel estimate of the local method) and the
residual, input − output (``--residual``). Without ``--sigma`` or ``--method`` the run uses the local
method (``voldenoise_local``) with the Rician model, the command line's defaults for MR magnitude
images.
"""

import json
import shutil
import subprocess
import sys
import tempfile
import textwrap
from pathlib import Path

import matplotlib.pyplot as plt
import nibabel as nib
import numpy as np

template = nib.load("/usr/share/mricron/templates/ch2.nii.gz")
crop = np.s_[30:150, 40:180, 78:94]  # 120 x 140 x 16 voxels through the ventricles
clean = template.get_fdata()[crop]
sigma = 0.05 * clean.max()
rng = np.random.default_rng(3)
noisy = np.hypot(clean + sigma * rng.standard_normal(clean.shape),
                 sigma * rng.standard_normal(clean.shape))

folder = Path(tempfile.mkdtemp())
affine = template.slicer[crop].affine  # the crop's place in the head
nib.save(nib.Nifti1Image(noisy.astype(np.float32), affine), folder / "in.nii.gz")

command = ["denoise", "in.nii.gz", "out.nii.gz",
           "--noise-map", "noise.nii.gz", "--residual", "res.nii.gz"]
print("$ voxbox", " ".join(command))
# `python -m voxbox` is the same command as the `voxbox` script, for a Python whose scripts are not
# on the PATH.
run = subprocess.run([sys.executable, "-m", "voxbox", *command], cwd=folder, check=True,
                     stdout=subprocess.PIPE, text=True)
print(textwrap.fill(run.stdout, 100, subsequent_indent="    "))  # its summary line
print(sorted(path.name for path in folder.iterdir()))

# %%
# Each output has a sidecar in the manner of a BIDS derivative: what the file is, its source, the
# program and its parameters.

sidecar = json.loads((folder / "out.json").read_text())
print(textwrap.fill(sidecar["Description"], 100))
print(sidecar["Sources"], sidecar["GeneratedBy"][0]["CommandLine"])
print(json.dumps(sidecar["VoxboxParameters"], indent=1))
print(textwrap.fill(json.loads((folder / "noise.json").read_text())["Description"], 100))

# %%
# The outputs keep the input's grid (its affine); the noise map estimates σ per voxel, and the
# residual holds noise without anatomy.

out, noise, residual = (nib.load(folder / f"{name}.nii.gz") for name in ("out", "noise", "res"))
print("the input's affine:", np.allclose(out.affine, nib.load(folder / "in.nii.gz").affine))
inside = clean > 0.1 * clean.max()
median = np.median(noise.get_fdata()[inside])
print(f"sigma {sigma:.2f}; the noise map's median inside the head {median:.2f}")

z = 8
grey = dict(cmap="gray", vmin=0, vmax=np.percentile(clean[inside], 99.5))
panels = [(noisy, "in.nii.gz", grey), (out.get_fdata(), "out.nii.gz", grey),
          (noise.get_fdata(), "noise.nii.gz", dict(cmap="magma", vmin=0, vmax=2 * sigma)),
          (residual.get_fdata(), "res.nii.gz", dict(cmap="RdBu_r", vmin=-3 * sigma, vmax=3 * sigma))]
fig, axes = plt.subplots(1, 4, figsize=(11, 4.4), layout="constrained")
for axis, (volume, title, style) in zip(axes, panels):
    picture = axis.imshow(volume[:, :, z].T, origin="lower", **style)
    axis.set_title(title, fontsize=10)
    axis.set_axis_off()
    fig.colorbar(picture, ax=axis, shrink=0.7, location="bottom")
plt.show()
shutil.rmtree(folder)
