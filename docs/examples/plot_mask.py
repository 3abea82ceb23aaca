"""
Denoising inside a brain mask
=============================

``mask=`` denoises only the mask's voxels. The mask here is the brain: the nonzero voxels of
``ch2bet.nii.gz``, the skull-stripped copy of the T1 head on the same grid (both in Debian's
``mricron-data``). The call computes only the mask's bounding box and the search reach around it, so
the scalp and the air around the head cost nothing; on the mask the result has the bits of the whole
call, and every other voxel keeps its input value.
"""

import time

import matplotlib.pyplot as plt
import nibabel as nib
import numpy as np

import voxbox

templates = "/usr/share/mricron/templates/"
slab = np.s_[:, :, 84:100]  # 16 axial slices through the ventricles, the whole in-plane extent
clean = np.asfortranarray(nib.load(templates + "ch2.nii.gz").get_fdata()[slab])
brain = np.asfortranarray(nib.load(templates + "ch2bet.nii.gz").get_fdata()[slab] != 0)

sigma = 0.05 * clean.max()
rng = np.random.default_rng(1)
noisy = np.asfortranarray(np.hypot(clean + sigma * rng.standard_normal(clean.shape),
                                   sigma * rng.standard_normal(clean.shape)))


def timed(**mask):
    start = time.perf_counter()
    result = voxbox.voldenoise(noisy, 3, 1, sigma, rician=True, **mask)
    return result, time.perf_counter() - start


whole, whole_s = timed()
masked, masked_s = timed(mask=brain)
print(f"{clean.shape} voxels, the brain {brain.mean():.0%} of them")
print(f"whole volume {whole_s:.2f} s, brain mask {masked_s:.2f} s (this build's machine)")
print("on the mask, the whole call's bits:", np.array_equal(masked[brain], whole[brain]))
print("elsewhere, the input:", np.array_equal(masked[~brain], noisy[~brain]))

# %%
# One slice: the brain is denoised, the scalp around it keeps its noise.

z = 8
grey = dict(cmap="gray", vmin=0, vmax=np.percentile(clean[brain], 99.5), origin="lower")
fig, axes = plt.subplots(1, 3, figsize=(11, 4.6), layout="constrained")
for axis, (volume, title) in zip(axes, [(noisy, "5 % Rician noise"), (whole, "whole volume"),
                                        (masked, "mask=brain")]):
    axis.imshow(volume[:, :, z].T, **grey)
    axis.set_title(title, fontsize=10)
    axis.set_axis_off()
axes[2].contour(brain[:, :, z].T, levels=[0.5], colors="tab:orange", linewidths=0.8)
plt.show()
