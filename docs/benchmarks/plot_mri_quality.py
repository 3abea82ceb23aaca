"""PSNR against CPU time, per noise level, from the recorded MRI quality run beside this file."""

from pathlib import Path

import matplotlib.pyplot as plt

RUN = "mri_quality_2026-12-16.txt"


def read_run(path):
    """{method: [(noise %, PSNR, CPU s), ...]} from the printed table; rows without a time are skipped."""
    runs, level = {}, None
    for line in Path(path).read_text().splitlines()[1:]:
        cells = [c.strip() for c in line.split("|")]
        level = float(cells[0].rstrip("%")) if cells[0] else level
        if cells[6]:
            runs.setdefault(cells[1], []).append((level, float(cells[2]), float(cells[6])))
    return runs


fig, axis = plt.subplots(figsize=(8, 4.8), layout="constrained")
for method, points in read_run(RUN).items():
    levels, psnr, cpu = zip(*points)
    axis.plot(cpu, psnr, "o-", label=method)
    for x, y, level in zip(cpu, psnr, levels):
        axis.annotate(f"{level:g}%", (x, y), textcoords="offset points", xytext=(4, 3), fontsize=7)
axis.set_xscale("log")
axis.set_xlabel("CPU time of the call, s (log scale)")
axis.set_ylabel("PSNR inside the head, dB")
axis.set_title("T1 head, 144x144x32 crop, Rician noise 1 to 9 % (2026-12-16)")
axis.legend(fontsize=8)
