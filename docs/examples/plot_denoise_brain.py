"""
Denoising a real T1-weighted head
=================================

The 1 mm T1 template ``ch2.nii.gz`` of Debian's ``mricron-data`` (``apt-get install
mricron-data``), cropped to a slab through the ventricles, with Rician noise of 5 % of its maximum
added, as MR magnitude images have it. ``voldenoise`` (the blockwise method) is given the noise
level; ``voldenoise_local`` (the local method) finds its strength on its own. Both remove the Rician
bias (``rician=True``). The residual, noisy − denoised, should hold noise only: anatomy in it would
be signal the denoiser removed.
"""

import matplotlib.pyplot as plt
import nibabel as nib
import numpy as np

import voxbox

head = np.asanyarray(nib.load("/usr/share/mricron/templates/ch2.nii.gz").dataobj).astype(float)
clean = np.asfortranarray(head[30:150, 40:180, 78:94])  # 120 x 140 x 16 voxels, values 0 .. 254

sigma = 0.05 * clean.max()
rng = np.random.default_rng(0)
noisy = np.asfortranarray(np.hypot(clean + sigma * rng.standard_normal(clean.shape),
                                   sigma * rng.standard_normal(clean.shape)))

blockwise = voxbox.voldenoise(noisy, search_radius=3, block_radius=1, sigma=sigma, rician=True)
adaptive = voxbox.voldenoise_local(noisy, search_radius=3, block_radius=1, rician=True)

inside = clean > 0.1 * clean.max()


def psnr(result):
    error = result[inside] - clean[inside]
    return 10 * np.log10(254.0 ** 2 / np.mean(error ** 2))


for name, volume in [("noisy", noisy), ("voldenoise", blockwise), ("voldenoise_local", adaptive)]:
    print(f"{name:17s} PSNR inside the head {psnr(volume):6.2f} dB")

# %%
# One axial slice of each: the noise lifts the air to a grey floor and covers the fine contrast
# between grey and white matter; both denoisers restore it and take the air back to near black.

z = 8
grey = dict(cmap="gray", vmin=0, vmax=np.percentile(clean[inside], 99.5), origin="lower")
fig, axes = plt.subplots(1, 4, figsize=(11, 3.9), layout="constrained")
shown = [(clean, "clean"), (noisy, f"5 % Rician noise, {psnr(noisy):.1f} dB"),
         (blockwise, f"voldenoise, {psnr(blockwise):.1f} dB"),
         (adaptive, f"voldenoise_local, {psnr(adaptive):.1f} dB")]
for axis, (volume, title) in zip(axes, shown):
    axis.imshow(volume[:, :, z].T, **grey)
    axis.set_title(title, fontsize=10)
    axis.set_axis_off()
plt.show()

# %%
# The residuals, noisy − denoised, on a signed scale of ±3σ: noise without anatomy.

signed = dict(cmap="RdBu_r", vmin=-3 * sigma, vmax=3 * sigma, origin="lower")
fig, axes = plt.subplots(1, 2, figsize=(6.4, 3.9), layout="constrained")
for axis, (volume, title) in zip(axes, [(blockwise, "voldenoise"), (adaptive, "voldenoise_local")]):
    picture = axis.imshow((noisy - volume)[:, :, z].T, **signed)
    axis.set_title(f"residual of {title}", fontsize=10)
    axis.set_axis_off()
fig.colorbar(picture, ax=axes, shrink=0.8, label="noisy − denoised")
plt.show()
