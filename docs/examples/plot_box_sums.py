"""
Box sums: local mean and standard deviation
===========================================

``windowsum`` sums over a (2rv+1)×(2rh+1) window around every pixel, cut off at the border. Dividing by the
window sums of ones gives the local mean over the part of the window inside the image; the same with the
squares gives the local standard deviation. The cost does not depend on the radii.
"""

import matplotlib.pyplot as plt
import numpy as np

import voxbox

rng = np.random.default_rng(1)
y, x = np.mgrid[0:160, 0:200]
clean = ((x // 40 + y // 40) % 2).astype(float)             # a checkerboard
image = np.asfortranarray(clean + 0.3 * rng.standard_normal(clean.shape) * (x > 100))  # noise on the right

r = 5                                                        # 11 x 11 windows
count = voxbox.windowsum(np.ones(image.shape), r, r)
mean = voxbox.windowsum(image, r, r) / count
sd = np.sqrt(np.maximum(voxbox.windowsum(image * image, r, r) / count - mean ** 2, 0))
print("window counts: corner", count[0, 0], "inside", count[80, 100])

fig, axes = plt.subplots(1, 3, figsize=(11, 3.2), layout="constrained")
for axis, (title, shown) in zip(axes, [("image", image), ("local mean, 11x11", mean),
                                        ("local standard deviation", sd)]):
    picture = axis.imshow(shown, cmap="gray")
    axis.set_title(title)
    axis.set_axis_off()
    fig.colorbar(picture, ax=axis, shrink=0.8)
plt.show()
