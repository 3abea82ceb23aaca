"""``.. voxbox-cpp-headers::``: every public header of include/voxbox/, one section each.

A header reads as its opening comment, then entries: a comment and the
declarations it describes (or a comment on its own). The include guard,
the includes and the namespace lines are left out; declarations keep their
trailing comments, shown as code.
"""

from docutils.parsers.rst import Directive

from .nodes_util import ROOT, code, headed_block, paragraphs

HEADERS = ROOT / "include" / "voxbox"
SKIPPED = ("#ifndef", "#define", "#endif", "#include", "namespace ", "}  // namespace")


def comment_text(lines):
    return "\n".join(line.strip()[2:].strip() for line in lines)


def chunks(lines):
    """Runs of lines separated by blank lines, never split inside braces."""
    chunk, depth = [], 0
    for line in lines:
        if not line.strip() and depth == 0:
            if chunk:
                yield chunk
            chunk = []
            continue
        chunk.append(line)
        if not line.lstrip().startswith("//"):
            depth += line.count("{") - line.count("}")
    if chunk:
        yield chunk


def entries(path):
    """(opening comment, [(comment, declarations), ...]) of a header."""
    lines = [line for line in path.read_text().splitlines() if not line.startswith(SKIPPED)]
    parts = list(chunks(lines))
    opening = comment_text(parts.pop(0)) if parts and parts[0][0].startswith("//") else ""
    result = []
    for part in parts:
        split = next((i for i, line in enumerate(part) if not line.lstrip().startswith("//")), len(part))
        result.append((comment_text(part[:split]), "\n".join(part[split:])))
    return opening, result


class CppHeaders(Directive):
    has_content = False

    def run(self):
        document = self.state.document
        result = []
        for path in sorted(HEADERS.glob("*.h")):
            document.settings.env.note_dependency(str(path))
            opening, items = entries(path)
            body = paragraphs(opening) + [code(f"#include <voxbox/{path.name}>", "cpp")]
            for comment, declarations in items:
                if declarations:
                    body.append(code(declarations, "cpp"))
                body.extend(paragraphs(comment))
            result.append(headed_block(document, f"voxbox/{path.name}", *body))
        return result
