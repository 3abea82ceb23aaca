"""PSNR against CPU time, per noise level, from the recorded MRI quality run beside this file."""

import re
from pathlib import Path

import matplotlib.pyplot as plt

RUN = "mri_quality_2026-12-18.txt"  # written by bench/mri/quality_bench.py --table
FLOOR = 0.01  # the table's resolution: a time printed as 0.00 is drawn here, on the log scale


def read_run(path):
    """The volume's extent, the run's date and {method: [(noise %, PSNR, CPU s), ...]} from the
    report; rows without a time (the noisy input) and the lines around the table are skipped."""
    lines = Path(path).read_text().splitlines()
    extent = re.search(r"\d+x\d+x\d+", lines[0]).group()
    date = re.search(r"\d{4}-\d{2}-\d{2}", lines[1]).group()
    runs, level = {}, None
    for line in lines[3:]:
        cells = [c.strip() for c in line.split("|")]
        if len(cells) != 8:
            continue
        level = float(cells[0].rstrip("%")) if cells[0] else level
        if cells[6] and cells[2] != "nan":  # a peer that returned no number at a level is left out
            runs.setdefault(cells[1], []).append((level, float(cells[2]), float(cells[6])))
    return extent, date, runs


extent, date, runs = read_run(RUN)
every = [level for points in runs.values() for level, _, _ in points]
fig, axis = plt.subplots(figsize=(8, 6.2), layout="constrained")
for method, points in runs.items():
    levels, psnr, cpu = zip(*points)
    # ours solid with circles, the peers and the baseline dashed with squares
    cpu = [max(seconds, FLOOR) for seconds in cpu]
    axis.plot(cpu, psnr, "o-" if method.startswith("voldenoise") else "s--", label=method)
    for x, y, level in zip(cpu, psnr, levels):
        axis.annotate(f"{level:g}%", (x, y), textcoords="offset points", xytext=(4, 3), fontsize=7)
axis.set_xscale("log")
axis.set_xlabel(f"CPU time of the call, s (log scale; under {FLOOR:g} s drawn at {FLOOR:g})")
axis.set_ylabel("PSNR inside the head, dB")
axis.set_title(f"T1 head, {extent} voxels, Rician noise {min(every):g} to {max(every):g} % ({date})")
fig.legend(loc="outside lower center", ncols=2, fontsize=7)
