#!/usr/bin/env bash
# The Python build tools in build/venv-tools, from the index: build (sdist and
# wheel), twine (the package index's check of them) and pybind11 (whose CMake
# package the CMake trees use to build the extension beside the library).
# Made with the machine's python3 (not Debian's /usr/bin/python3), or
# VOXBOX_PYTHON.
# Prints nothing; `build/venv-tools/bin/python -m pybind11 --cmakedir` gives
# pybind11's CMake folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tools=$root/build/venv-tools
source "$root/scripts/python_env.sh"
if [[ ! -x $tools/bin/python ]] || ! "$tools/bin/python" -c 'import build, pybind11, twine' 2>/dev/null; then
  make_venv "$tools"
  pip_install "$tools" build twine "pybind11>=2.12"
fi
