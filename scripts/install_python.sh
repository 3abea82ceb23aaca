#!/usr/bin/env bash
# Installs voxbox into a venv the way a Python user does, from the Python
# package index: scripts/install_python.sh VENV [EXTRAS]
#   VENV    created with the machine's python3 when missing (not Debian's
#           /usr/bin/python3, whose python3-* packages are its own); the
#           interpreter can be named with VOXBOX_PYTHON.
#   EXTRAS  e.g. test or nifti,dask (see pyproject.toml); none by default.
# Installs the wheel VOXBOX_WHEEL when that is set, else builds this tree with
# pip (build isolation, scikit-build-core and pybind11 from the index; the
# CMake tree in build/wheel/ is kept, so a rebuild is incremental).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
venv=${1:?usage: scripts/install_python.sh VENV [EXTRAS]}
extras=${2:+[$2]}
source "$root/scripts/python_env.sh"
make_venv "$venv"
if [[ -n ${VOXBOX_WHEEL:-} ]]; then
  pip_install "$venv" "$VOXBOX_WHEEL$extras"
  # The same version may be installed already from another build: this wheel wins.
  pip_install "$venv" --force-reinstall --no-deps "$VOXBOX_WHEEL"
else
  pip_install "$venv" "$root$extras"
fi
"$venv/bin/python" -c 'import voxbox; print("voxbox", voxbox.__version__, "in", voxbox.__file__)'
