"""Small builders of docutils nodes shared by the directives."""

from pathlib import Path

from docutils import nodes

from .wrap import wrapped

ROOT = Path(__file__).resolve().parents[3]  # docs/_ext/voxbox_sphinx -> the source tree


def headed_block(document, title, *children):
    """The children under a title; links elsewhere in the docs reach them by that title."""
    node = nodes.section("", nodes.title(title, title), *children)
    node["names"].append(nodes.fully_normalize_name(title))
    document.note_implicit_target(node, node)
    return node


def paragraphs(text):
    """Plain paragraphs (no markup is read) from text whose paragraphs are separated by blank lines."""
    blocks = [" ".join(line.strip() for line in block.splitlines()) for block in text.split("\n\n")]
    return [nodes.paragraph(block, block) for block in blocks if block.strip()]


def code(text, language):
    """A code block of text, its long lines wrapped to the column's width."""
    text = wrapped(text)
    node = nodes.literal_block(text, text)
    node["language"] = language
    return node


def table(header, rows, widths=None):
    """A table of cells; a cell is a string or a docutils node. A row that is a single cell instead
    of a list heads the rows after it (a group's name, such as a workload): it spans the table."""
    widths = widths or [1] * len(header)
    group = nodes.tgroup(cols=len(header))
    group += [nodes.colspec(colwidth=w) for w in widths]
    group += nodes.thead("", _row(header))
    group += nodes.tbody("", *[_row(r) if isinstance(r, list) else _heading_row(r, len(header)) for r in rows])
    return nodes.table("", group)


def grouped(rows):
    """Rows whose first cell names a group on the group's first row only: each name as a row of its
    own (for table) before its group's rows, which lose that cell."""
    result = []
    for name, *rest in rows:
        if name if isinstance(name, str) else name.astext():
            result.append(name)
        result.append(rest)
    return result


def _cell(cell):
    return cell if isinstance(cell, nodes.Node) else nodes.paragraph(cell, cell)


def _row(cells):
    row = nodes.row()
    for cell in cells:
        row += nodes.entry("", _cell(cell))
    return row


def _heading_row(cell, columns):
    return nodes.row("", nodes.entry("", _cell(cell), morecols=columns - 1), classes=["group-heading"])
