"""PSNR and CPU time against the noise level, per method, from the recorded MRI quality run beside
this file (read by the site's reader of that report, docs/_ext/voxbox_sphinx/quality_report.py)."""

import matplotlib.pyplot as plt

from voxbox_sphinx.quality_report import read_report

RUN = "mri_quality_2026-12-20.txt"  # written by bench/mri/quality_bench.py --table
FLOOR = 0.01  # the report's resolution: a time printed as 0.00 is drawn here, on the log scale


def style(method):
    """Ours solid with circles, the peers dashed with squares, the baselines dotted."""
    if method.startswith("voldenoise"):
        return dict(linestyle="-", marker="o")
    if method.startswith(("noisy", "Gaussian")):
        return dict(linestyle=":", marker=".", color="grey" if method.startswith("noisy") else "black")
    return dict(linestyle="--", marker="s", markersize=4)


report = read_report(RUN)
psnr, cpu = report.results("PSNR"), report.results("cpu s")
fig, (quality, cost) = plt.subplots(1, 2, figsize=(10, 5.4), layout="constrained")
for method, points in psnr.items():
    levels, values = zip(*points)
    line, = quality.plot(levels, values, label=method, **style(method))
    timed = [(level, max(seconds, FLOOR)) for level, seconds in cpu.get(method, []) if level in levels]
    if timed:  # not the noisy input; a peer's failed level is left out here too
        cost.plot(*zip(*timed), **{**style(method), "color": line.get_color()})
every = sorted({level for points in psnr.values() for level, _ in points})
for axis in (quality, cost):
    axis.set_xticks(every, [f"{level:g} %" for level in every])
    axis.set_xlabel("Rician noise, % of the maximum")
    axis.grid(alpha=0.3)
quality.set_ylabel("PSNR inside the head, dB (higher is better)")
quality.set_title("Quality")
cost.set_yscale("log")
cost.set_ylabel(f"CPU time of the call, s (log; under {FLOOR:g} s drawn at {FLOOR:g})")
cost.set_title("Cost")
fig.suptitle(f"T1 head, {report.extent} voxels ({report.date})")
fig.legend(loc="outside lower center", ncols=3, fontsize=8)
