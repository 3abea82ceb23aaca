"""``.. voxbox-error-table::``: every routine's identifiers and messages, from the library's one table.

Read through the Python package (voxbox._errors.message_table: the library's
table through the binding with the Python host's own refusals, and the
routines written in Python), so the page shows exactly what a refused call
raises, in the order of the checks.
"""

from docutils import nodes
from docutils.parsers.rst import Directive

from .nodes_util import table


def routines():
    import voxbox
    return [name for name in voxbox.__all__ if not isinstance(getattr(voxbox, name), type)]


class ErrorTable(Directive):
    has_content = False

    def run(self):
        from voxbox._errors import message_table
        rows = []
        for routine in routines():
            for reason, message in message_table(routine):
                rows.append([nodes.paragraph("", "", nodes.literal(text=f"{routine}:{reason}")), message])
        return [table(["identifier", "message"], rows, widths=[2, 3])]
