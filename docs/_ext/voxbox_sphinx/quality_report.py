"""The report of the MRI quality benchmark (bench/mri/quality_bench.py --table), read once for the
page's table, its plot and the gallery.

The report is two lines on the run (the data, the machine), a header of ``|``-separated columns,
one row per method and noise level (the level only on a level's first row) and a closing line of
notes.
"""

import re
from dataclasses import dataclass
from pathlib import Path


@dataclass
class Report:
    setting: list  # the lines before the table
    header: list  # the column names, the noise level's first
    rows: list  # [noise level in %, method, the other cells as text]
    notes: str  # the closing line
    extent: str  # of the volume, "181x24x12"
    date: str  # of the run, "2026-12-18"

    def results(self, column):
        """{method: [(noise level, value), ...]} of one numeric column, in the report's order; a
        method without a number at a level (the noisy input has no time; nan, or a row that says
        "failed: ..." where a peer gave up) is left out there."""
        index = self.header.index(column)
        found = {}
        for level, method, *cells in self.rows:
            text = cells[index - 2] if index - 2 < len(cells) else ""
            if text and text != "nan" and not cells[0].startswith("failed"):
                found.setdefault(method, []).append((level, float(text)))
        return found


def read_report(path):
    lines = Path(path).read_text().splitlines()
    table = [i for i, line in enumerate(lines) if line.count("|") >= 2]
    header = [cell.strip() for cell in lines[table[0]].split("|")]
    rows, level = [], None
    for line in lines[table[0] + 1:table[-1] + 1]:
        cells = [cell.strip() for cell in line.split("|")]
        level = float(cells[0].rstrip("%")) if cells[0] else level
        rows.append([level, *cells[1:]])
    setting = lines[:table[0]]
    return Report(setting, header, rows, " ".join(lines[table[-1] + 1:]),
                  re.search(r"\d+x\d+x\d+", setting[0]).group(), re.search(r"\d{4}-\d{2}-\d{2}", setting[1]).group())
