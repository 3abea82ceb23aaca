"""Sphinx directives that render voxbox's reference pages from their sources.

Nothing here is retyped: the Octave help comes from hosts/octave/*.m, the C++
reference from include/voxbox/*.h, the error identifiers from the library's
message table, the command line's options from its --help, and the benchmark
tables from bench/ and docs/benchmarks/.
"""

from .cli_help import CliHelp
from .cpp_headers import CppHeaders
from .error_table import ErrorTable
from .markdown_table import MarkdownTable
from .octave_help import OctaveHelp
from .report_table import QualityReport
from .viewcode_index import drop_modules_without_source


def setup(app):
    app.add_directive("voxbox-octave-help", OctaveHelp)
    app.add_directive("voxbox-cpp-headers", CppHeaders)
    app.add_directive("voxbox-error-table", ErrorTable)
    app.add_directive("voxbox-cli-help", CliHelp)
    app.add_directive("voxbox-markdown-table", MarkdownTable)
    app.add_directive("voxbox-quality-report", QualityReport)
    app.connect("html-collect-pages", drop_modules_without_source, priority=400)  # before viewcode's
    return {"parallel_read_safe": True, "parallel_write_safe": True}
