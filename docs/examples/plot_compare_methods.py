"""
The methods side by side, with the benchmark's peers
====================================================

Our denoisers, ``voldenoise`` with the Rician switch off and the second stage ``voldenoise_grouped``
among them, on the crop of the real head that the
MRI benchmark uses (181 × 24 × 12 voxels, a bar through the middle of the head from the air on one
side to the air on the other), at the benchmark's noise levels and seeds. Ours are computed here,
when the site is built, with the benchmark's own data recipe (``bench/mri/mri_data.py``); the peers'
numbers (BM4D, ITK's patch-based denoiser, scikit-image's non-local means, a Gaussian filter) are
read from the benchmark's recorded run, ``docs/benchmarks/mri_quality_2026-12-20.txt``
(:doc:`../benchmarks` says how each was run). The denoisers give the same bits on every machine, so
our numbers here match the recorded ones.
"""

import sys

import matplotlib.pyplot as plt
import numpy as np

import voxbox

# The gallery runs each example in docs/examples/: the benchmark's data recipe and the site's reader
# of the benchmark's report, from the source tree.
sys.path[:0] = ["../../bench/mri", "../_ext"]
import mri_data  # noqa: E402
from voxbox_sphinx.quality_report import read_report  # noqa: E402

report = read_report("../benchmarks/mri_quality_2026-12-20.txt")
head = mri_data.load_head()
peak = head.max()
inside = mri_data.central_crop(mri_data.head_mask(head), (181, 24, 12))
clean = mri_data.central_crop(head, (181, 24, 12))

ours = {  # the report's names of our runs (search radius 5, 3 x 3 x 3 blocks; the stage at its defaults)
    "voldenoise, h = sigma, Rician on": lambda m, s: voxbox.voldenoise(m, 5, 1, s, rician=True),
    "voldenoise, h = sigma, Rician off": lambda m, s: voxbox.voldenoise(m, 5, 1, s, rician=False),
    "voldenoise_local, Rician on": lambda m, s: voxbox.voldenoise_local(m, 5, 1, rician=True),
    "voldenoise_grouped, Rician on": lambda m, s: voxbox.voldenoise_grouped(m, s, rician=True),
}
recorded = report.results("PSNR")
levels = [level for level, _ in recorded["noisy input"]]
computed, at_five = {name: [] for name in ours}, {}
print(f"{'noise':>5}  {'method':34s}  {'PSNR here':>9}  {'recorded':>8}")
for level in levels:
    sigma = level / 100 * peak
    noisy = mri_data.rician(clean, sigma, [2024, int(round(level * 100))])  # the benchmark's seed
    for name, run in ours.items():
        result = run(noisy, sigma)
        computed[name].append((level, mri_data.psnr(clean, result, inside, peak)))
        was = dict(recorded[name])[level]
        print(f"{level:4g}%  {name:34s}  {computed[name][-1][1]:9.2f}  {was:8.2f}")
        if level == 5:
            at_five[name] = result
    if level == 5:
        at_five["noisy input"] = noisy

# %%
# The middle slice of the bar at 5 % noise. The noise lifts the air at both ends to a grey floor
# (the Rician bias, about 1.25 σ); with the switch off ``voldenoise`` keeps it, with it on both
# denoisers take the air back towards black.

shown = dict(cmap="gray", vmin=0, vmax=np.percentile(clean[inside], 99.5))
fig, axes = plt.subplots(len(ours) + 1, 1, figsize=(9, 5.8), layout="constrained")
for axis, name in zip(axes, ["noisy input", *ours]):
    axis.imshow(at_five[name][:, :, 6].T, **shown)
    axis.set_title(name, fontsize=9)
    axis.set_axis_off()
plt.show()

# %%
# PSNR inside the head at every level: ours as computed above (solid), the peers as recorded
# (dashed), with each method's CPU time at 5 % in the legend. BM4D is 1.5 to 1.8 dB better than
# ``voldenoise`` and takes some 250 times its CPU time; ``voldenoise_grouped`` is 0.03 to 0.32 dB better
# than BM4D for a seventieth to a ninetieth of BM4D's CPU time; the others stay below ours.

cpu = {name: dict(points).get(5) for name, points in report.results("cpu s").items()}
fig, axis = plt.subplots(figsize=(9, 6.4), layout="constrained")
for name, points in {**recorded, **computed}.items():
    drawn = "-o" if name in ours else (":" if name == "noisy input" else "--s")
    seconds = cpu.get(name)  # none for the noisy input; the report prints 0.00 below 0.005 s
    time = "" if seconds is None else f" ({seconds:.2f} s)" if seconds else " (under 0.01 s)"
    axis.plot(*zip(*points), drawn, markersize=4, label=name + time)
axis.set_xticks(levels, [f"{level:g} %" for level in levels])
axis.set_xlabel("Rician noise, % of the maximum")
axis.set_ylabel("PSNR inside the head, dB")
axis.grid(alpha=0.3)
fig.legend(loc="outside lower center", ncols=2, fontsize=7, title="method (CPU time at 5 %)",
           title_fontsize=8)
plt.show()
