"""``.. voxbox-octave-help::``: the help text of every file of hosts/octave/, one section each.

The help text is a file's leading block of ``%`` comments (after its
``function`` line, if any), as ``help NAME`` prints it. Files come in the
order of hosts/octave/Contents.m, then the others; Contents.m itself opens the page.
"""

import re

from docutils.parsers.rst import Directive

from .nodes_util import ROOT, code, headed_block, paragraphs

TOOLBOX = ROOT / "hosts" / "octave"


def help_text(path):
    """The leading comment block of an .m file, without its comment marks."""
    lines = path.read_text().splitlines()
    if lines and lines[0].startswith("function"):
        lines = lines[1:]
    block = []
    for line in lines:
        stripped = line.strip()
        if not stripped.startswith("%") or stripped.startswith("%!"):
            break
        block.append(re.sub(r"^% ?", "", stripped) if stripped != "%" else "")
    return "\n".join(block).rstrip()


def contents_order():
    """Names listed in Contents.m (``%   name  - summary``), in their order."""
    return re.findall(r"^%\s+(\w+)\s+- ", (TOOLBOX / "Contents.m").read_text(), re.M)


class OctaveHelp(Directive):
    has_content = False

    def run(self):
        document = self.state.document
        listed = contents_order()
        others = sorted(p.stem for p in TOOLBOX.glob("*.m") if p.stem not in listed and p.stem != "Contents")
        env = document.settings.env
        result = [code(help_text(TOOLBOX / "Contents.m"), "text")]
        for name in listed + others:
            path = TOOLBOX / f"{name}.m"
            env.note_dependency(str(path))
            text = help_text(path)
            first, _, rest = text.partition("\n")
            summary = first.split(None, 1)[1].strip()  # "WINDOWSUM  Sum of ..." -> "Sum of ..."
            result.append(headed_block(document, name, *paragraphs(summary), code(rest.strip("\n"), "text")))
        return result
