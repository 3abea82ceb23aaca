"""``.. voxbox-markdown-table:: FILE`` with ``:section: HEADING``: a table kept in a Markdown file.

Renders the prose of that section up to its first table (where a run's date
and machine are stated) and the table itself, so the page and the file that
records the run cannot disagree. Inline ``code`` and **bold** are kept. With
``:groups:``, the first column names groups of rows (filled on a group's first
row only): each name becomes a row across the table, which then needs one
column less.
"""

import re

from docutils import nodes
from docutils.parsers.rst import Directive, directives

from .nodes_util import ROOT, grouped, table


def inline(text):
    """Nodes for a line of Markdown: `code` and **bold**, the rest as plain text."""
    result = []
    for piece in re.split(r"(`[^`]*`|\*\*[^*]+\*\*)", text):
        if piece.startswith("`") and piece.endswith("`") and len(piece) > 1:
            result.append(nodes.literal(text=piece[1:-1]))
        elif piece.startswith("**") and piece.endswith("**") and len(piece) > 4:
            result.append(nodes.strong(text=piece[2:-2]))
        elif piece:
            result.append(nodes.Text(piece))
    return result


def section_lines(path, heading):
    lines = path.read_text().splitlines()
    start = next(i for i, line in enumerate(lines) if re.fullmatch(r"#+ " + re.escape(heading), line))
    level = lines[start].split()[0]
    body = []
    for line in lines[start + 1:]:
        if re.match(r"#+ ", line) and len(line.split()[0]) <= len(level):
            break
        body.append(line)
    return body


def cells(line, count):
    """The cells of a table row; a bar inside the last cell (as in |cos|) stays in it."""
    parts = [cell.strip() for cell in line.strip().strip("|").split("|")]
    return parts[:count - 1] + ["|".join(parts[count - 1:])]


class MarkdownTable(Directive):
    required_arguments = 1
    option_spec = {"section": directives.unchanged_required, "groups": directives.flag}
    has_content = False

    def run(self):
        path = ROOT / self.arguments[0]
        self.state.document.settings.env.note_dependency(str(path))
        lines = section_lines(path, self.options["section"])
        first = next(i for i, line in enumerate(lines) if line.startswith("|"))
        prose = " ".join(line.strip() for line in lines[:first] if line.strip())
        header = [cell.strip() for cell in lines[first].strip().strip("|").split("|")]
        body = []
        for line in lines[first + 2:]:  # after the |---| line
            if not line.startswith("|"):
                break
            body.append(cells(line, len(header)))
        paragraph = [nodes.paragraph("", "", *inline(prose))] if prose else []
        cell = lambda text: nodes.paragraph("", "", *inline(text))  # noqa: E731
        rows = [[cell(c) for c in r] for r in body]
        if "groups" in self.options:
            header, rows = header[1:], grouped(rows)
        return paragraph + [table(header, rows)]
