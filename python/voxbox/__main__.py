"""python3 -m voxbox: the command line (see voxbox.cli)."""

import sys

from .cli import main

sys.exit(main())
