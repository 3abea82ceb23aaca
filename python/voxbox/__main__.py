"""voxbox's command line (see voxbox.cli): `voxbox ...` or `python3 -m voxbox ...`."""

import sys


def main() -> int:
    # Ctrl-C while the command line's modules load ends as it does later: one line, status 130.
    try:
        from .cli import main as run
    except KeyboardInterrupt:
        print("\nvoxbox: interrupted", file=sys.stderr)
        return 130
    return run()


if __name__ == "__main__":
    sys.exit(main())
