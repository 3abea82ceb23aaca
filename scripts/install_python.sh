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
python=${VOXBOX_PYTHON:-python3}
[[ -x $venv/bin/python ]] || "$python" -m venv "$venv"
# pip's notes about this machine's extra local package folders are noise here.
quiet() { grep -v "^WARNING: Location 'file:" || true; }
if [[ -n ${VOXBOX_WHEEL:-} ]]; then
  "$venv/bin/pip" install --quiet "$VOXBOX_WHEEL$extras" 2>&1 | quiet
  # The same version may be installed already from another build: this wheel wins.
  "$venv/bin/pip" install --quiet --force-reinstall --no-deps "$VOXBOX_WHEEL" 2>&1 | quiet
else
  "$venv/bin/pip" install --quiet "$root$extras" 2>&1 | quiet
fi
"$venv/bin/python" -c 'import voxbox; print("voxbox", voxbox.__version__, "in", voxbox.__file__)'
