"""
An orientation field from eigenpairs
====================================

The structure tensor of an image (the products of its gradients, summed over a window with ``windowsum``) is a
field of symmetric 3×3 matrices, one per pixel; here the third row and column are zero, as for one slice.
``eigpairfield`` gives the dominant eigenvector of every element: the direction across the stripes, and its
eigenvalue, how strongly the image varies along it. The warm start (no start vectors) follows the field down
each column.
"""

import matplotlib.pyplot as plt
import numpy as np

import voxbox

y, x = np.mgrid[0:96, 0:96].astype(float)
radius = np.hypot(x - 30, y - 40)
image = np.sin(radius / 2.5)                                 # rings around (30, 40)

gy, gx = np.gradient(image)
r = 2


def smoothed(product):
    return voxbox.windowsum(product, r, r)


jxx, jxy, jyy = smoothed(gx * gx), smoothed(gx * gy), smoothed(gy * gy)
zero = np.zeros_like(image)
vx, vy, vz, value = voxbox.eigpairfield(jxx, jxy, zero, jxy, jyy, zero, zero, zero, zero,
                                        cap=100, tolerance=1e-9)
print("largest eigenvalue:", value.max())

step = 4
fig, axes = plt.subplots(1, 2, figsize=(10, 4.6), layout="constrained")
axes[0].imshow(image, cmap="gray")
axes[0].quiver(x[::step, ::step], y[::step, ::step], vx[::step, ::step], vy[::step, ::step],
               color="tab:red", angles="xy", headwidth=0, headlength=0, headaxislength=0, pivot="mid")
axes[0].set_title("dominant eigenvector: across the rings")
picture = axes[1].imshow(value, cmap="magma")
axes[1].set_title("its eigenvalue")
fig.colorbar(picture, ax=axes[1], shrink=0.8)
for axis in axes:
    axis.set_axis_off()
plt.show()
