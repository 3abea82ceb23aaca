"""``.. voxbox-cli-help:: [COMMAND]``: the command line's --help, run at build time."""

import os
import subprocess
import sys

from docutils.parsers.rst import Directive

from .nodes_util import code
from .wrap import WIDTH


def help_output(arguments):
    env = dict(os.environ, COLUMNS=str(WIDTH))  # argparse wraps its help to the column
    run = subprocess.run([sys.executable, "-m", "voxbox", *arguments, "--help"], env=env,
                         capture_output=True, text=True, check=True)
    return run.stdout.rstrip()


class CliHelp(Directive):
    optional_arguments = 1
    has_content = False

    def run(self):
        arguments = self.arguments[:1]
        shown = " ".join(["$ voxbox", *arguments, "--help"])
        return [code(f"{shown}\n{help_output(arguments)}", "text")]
