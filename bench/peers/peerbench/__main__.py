"""python3 -m peerbench TOOLBOX [--quick] [--only LIST] [--thp]: see ../README.md."""
import argparse
import datetime
import importlib
import os
import platform
import subprocess
import sys

from . import workloads
from .session import Session, log
from .table import print_table


def versions():
    found = []
    for module in ("numpy", "scipy", "skimage", "cv2", "sklearn"):
        try:
            found.append(f"{module} {importlib.import_module(module).__version__}")
        except ImportError:
            found.append(f"{module} missing")
    octave = subprocess.run(["octave-cli", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    return ", ".join(found) + f", {octave.replace('GNU Octave, version', 'Octave')}"


def cpu_model():
    with open("/proc/cpuinfo") as f:
        return next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")), platform.machine())


def main():
    parser = argparse.ArgumentParser(prog="run.sh", description="Our routines in Octave next to their peers.")
    parser.add_argument("toolbox", help="folder of the built modules, such as build/toolbox")
    parser.add_argument("--quick", action="store_true", help="the smaller sizes of workloads.json, 2 timed calls")
    parser.add_argument("--only", default="", help="comma list of routines, such as patchgather,windowsum")
    parser.add_argument("--thp", action="store_true",
                        help="also run our routines and the Octave limits in an Octave whose malloc uses huge pages")
    args = parser.parse_args()
    toolbox = os.path.abspath(args.toolbox)
    if not os.path.isdir(toolbox):
        parser.error(f"{toolbox} is not a folder")
    cases = workloads.load(args.quick, [r for r in args.only.split(",") if r])
    session = Session(toolbox, quick=args.quick, thp=args.thp)
    try:
        for routine, routine_cases in cases.items():
            module = importlib.import_module(f"peerbench.routines.{routine}")
            for case in routine_cases:
                try:
                    module.workload(session, case)
                except Exception as err:  # noqa: BLE001  report the others
                    log(f"{routine}: {type(err).__name__}: {err}")
    finally:
        session.close()
    print(f"Peer comparison, {datetime.date.today()}{' (--quick)' if args.quick else ''}: {os.cpu_count()} cores "
          f"({cpu_model()}); {versions()}; toolbox {toolbox}")
    print()
    print_table(session.groups, sys.stdout)


if __name__ == "__main__":
    main()
