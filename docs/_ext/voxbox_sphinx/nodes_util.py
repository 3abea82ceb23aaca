"""Small builders of docutils nodes shared by the directives."""

from pathlib import Path

from docutils import nodes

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
    node = nodes.literal_block(text, text)
    node["language"] = language
    return node


def table(header, rows, widths=None):
    """A table of cells; a cell is a string or a docutils node."""
    widths = widths or [1] * len(header)
    group = nodes.tgroup(cols=len(header))
    group += [nodes.colspec(colwidth=w) for w in widths]
    group += nodes.thead("", _row(header))
    group += nodes.tbody("", *[_row(r) for r in rows])
    return nodes.table("", group)


def _row(cells):
    row = nodes.row()
    for cell in cells:
        content = cell if isinstance(cell, nodes.Node) else nodes.paragraph(cell, cell)
        row += nodes.entry("", content)
    return row
