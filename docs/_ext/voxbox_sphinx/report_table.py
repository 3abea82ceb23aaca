"""``.. voxbox-quality-report:: FILE``: the MRI quality benchmark's report as a table.

The run's setting and the closing notes as paragraphs, and the results as a
table with a row across it for each noise level, so the page shows the
recorded file and nothing retyped.
"""

from docutils import nodes
from docutils.parsers.rst import Directive

from .nodes_util import ROOT, grouped, paragraphs, table
from .quality_report import read_report


class QualityReport(Directive):
    required_arguments = 1
    has_content = False

    def run(self):
        path = ROOT / self.arguments[0]
        self.state.document.settings.env.note_dependency(str(path))
        report = read_report(path)
        levels = [row[0] for row in report.rows]
        rows = [[heading(level) if i == 0 or levels[i - 1] != level else "", *cells]
                for i, (level, *cells) in enumerate(report.rows)]
        header = report.header[1:]
        return (paragraphs("\n\n".join(report.setting)) +
                [table(header, grouped(rows), widths=[6] + [1] * (len(header) - 1))] + paragraphs(report.notes))


def heading(level):
    return nodes.paragraph("", "", nodes.strong(text=f"{level:g} % noise"))
