"""Long lines of the rendered sources (help texts, headers), wrapped to the width of the site's column."""

import re

# Characters of a code block that fit the main column at 1280 px (docs/_static/voxbox.css).
WIDTH = 86


def wrapped(text, width=WIDTH):
    """text with each line longer than width broken at a space and continued under the column it
    belongs to; a line without a space to break at stays as it is."""
    return "\n".join(line for source in text.splitlines() for line in _wrap_line(source, width))


def _wrap_line(line, width):
    while len(line) > width:
        cut = _cut(line, width)
        if cut is None:
            break
        head, rest = line[:cut].rstrip(), line[cut:].lstrip()
        yield head
        line = _continuation(head, width) + rest
    yield line


def _cut(line, width):
    """Where to break: after the last comma within width inside parentheses (a declaration's
    arguments stay whole), else at the last space within width past the line's indent. A line that
    closes more parentheses than it opens continues one opened above it."""
    indent = len(line) - len(line.lstrip())
    spaces = [m.start() + 1 for m in re.finditer(" ", line[:width + 1]) if m.start() > indent]
    above = max(0, line.count(")") - line.count("("))
    commas = [s for s in spaces if line[s - 2] == "," and above + line[:s].count("(") > line[:s].count(")")]
    spaces = commas or spaces
    return spaces[-1] if spaces else None


def _continuation(head, width):
    """The indent of a broken line's rest: after its innermost open parenthesis of a call, else
    under the text after its last run of two or more spaces (a table's second column), else its own
    indent; inside a trailing // comment the rest is a comment too. A column past two thirds of the
    width leaves too little room: the line's own indent then."""
    comment = re.search(r"(?:^|\s)(//)", head)
    if comment:
        return " " * comment.start(1) + "// "
    opened = []  # (column, whether a name stands right before it: a call, not prose)
    for i, char in enumerate(head):
        if char == "(":
            opened.append((i + 1, i > 0 and (head[i - 1].isalnum() or head[i - 1] == "_")))
        elif char == ")" and opened:
            opened.pop()
    call = [column for column, is_call in opened[-1:] if is_call]
    column = [m.end() for m in re.finditer(r"\S {2,}(?=\S)", head)]
    indent = len(head) - len(head.lstrip())
    for candidate in call + column[-1:]:
        if candidate <= 2 * width // 3:
            return " " * candidate
    return " " * indent
