"""
Patches: gather, process, scatter back
======================================

Cut every 8×8 block of a grid with step 4 out of an image, replace each block by its mean, add the blocks back
and divide by how many blocks cover each element. ``patchtally`` gives that coverage; the far blocks are pulled
back to end flush with the edge, so every element is covered.
"""

import matplotlib.pyplot as plt
import numpy as np

import voxbox

y, x = np.mgrid[0:128, 0:160]
image = np.asfortranarray(np.sin(x / 9.0) * np.cos(y / 13.0) + (x + y) / 200.0)

blocks = voxbox.patchgather(image, [8, 8], [4, 4])            # 64 x N, one column per block
print("patch matrix:", blocks.shape)
blocks[:] = blocks.mean(axis=0)                               # any per-block processing
coverage = voxbox.patchtally(image.shape, [8, 8], [4, 4])
smoothed = voxbox.patchscatter(blocks, image.shape, [8, 8], [4, 4]) / coverage

# %%
# ``patchscatter`` is the adjoint of ``patchgather``: for any patch matrix B,
# <patchgather(X), B> equals <X, patchscatter(B)>.

b = np.random.default_rng(0).standard_normal(blocks.shape)
left = np.vdot(voxbox.patchgather(image, [8, 8], [4, 4]), b)
right = np.vdot(image, voxbox.patchscatter(b, image.shape, [8, 8], [4, 4]))
print(f"<PX, B> = {left:.12g}, <X, P'B> = {right:.12g}")

fig, axes = plt.subplots(1, 3, figsize=(11, 3.2), layout="constrained")
for axis, (title, shown) in zip(axes, [("image", image), ("coverage (patchtally)", coverage),
                                        ("block means, averaged", smoothed)]):
    picture = axis.imshow(shown, cmap="viridis")
    axis.set_title(title)
    axis.set_axis_off()
    fig.colorbar(picture, ax=axis, shrink=0.8)
plt.show()
