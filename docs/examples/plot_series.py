"""
A 4-D series
============

:func:`voxbox.denoise_series` denoises every volume of a 4-D series (fMRI, diffusion, a dynamic
scan) with the same parameters, a few volumes at a time on threads, and each volume's result has the
bits of the 3-D call on it. Here the series is made from a crop of the real T1 head: ten volumes in
which a small region of white matter brightens by 6 % in volumes 3 to 6, each volume with its own
Rician noise of 3 % of the maximum. The local method runs as it is; the blockwise one gets a noise
level per volume, estimated on each.
"""

import matplotlib.pyplot as plt
import nibabel as nib
import numpy as np

import voxbox

head = nib.load("/usr/share/mricron/templates/ch2.nii.gz").get_fdata()
anatomy = head[50:146, 60:156, 80:92]  # 96 x 96 x 12 voxels of the brain
region = np.zeros(anatomy.shape, bool)
region[58:66, 48:56, 4:8] = True  # 8 x 8 x 4 voxels of white matter
course = np.array([0, 0, 0, 1, 1, 1, 1, 0, 0, 0], float)  # the region's change, volume by volume
clean = anatomy[..., None] * (1 + 0.06 * region[..., None] * course)  # volumes along the last axis

sigma = 0.03 * head.max()
rng = np.random.default_rng(7)
noisy = np.hypot(clean + sigma * rng.standard_normal(clean.shape),
                 sigma * rng.standard_normal(clean.shape))

local = voxbox.denoise_series(noisy, "local", search_radius=3, rician=True)
sigmas = [voxbox.estimate_noise(noisy[..., k], rician=True) for k in range(noisy.shape[-1])]
blockwise = voxbox.denoise_series(noisy, "blockwise", search_radius=3, sigma=sigmas, rician=True)

print(f"series {noisy.shape}, sigma {sigma:.2f}, "
      f"estimated per volume {min(sigmas):.2f} to {max(sigmas):.2f}")
print("volume 4 has the 3-D call's bits:",
      np.array_equal(local[..., 4], voxbox.voldenoise_local(noisy[..., 4], 3, 1, rician=True)))

# %%
# One voxel of the region, volume by volume: its noise (σ ≈ 7.6) is larger than the change
# (about 6.4), which the denoised series follow closely.

fig, (picture, curve) = plt.subplots(1, 2, figsize=(10, 4.2), layout="constrained")
picture.imshow(local[:, :, 6, 4].T, cmap="gray", origin="lower")
picture.contour(region[:, :, 6].T, levels=[0.5], colors="tab:orange", linewidths=0.8)
picture.set_title("volume 4, local method; the region in orange", fontsize=10)
picture.set_axis_off()
shown = [(clean, "clean", "k-"), (noisy, "noisy", ":"),
         (local, 'method="local"', "-o"), (blockwise, 'method="blockwise"', "-s")]
for series, label, style in shown:
    curve.plot(series[61, 51, 6], style, markersize=4, label=label)
curve.set_xlabel("volume")
curve.set_ylabel("the voxel (61, 51, 6)")
curve.legend(fontsize=8)
curve.grid(alpha=0.3)
plt.show()
