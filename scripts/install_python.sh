#!/usr/bin/env bash
# Installs voxbox into a venv the way a Python user does, from the Python
# package index: scripts/install_python.sh VENV [EXTRAS] [GROUPS]
#   VENV    created with the machine's python3 when missing (not Debian's
#           /usr/bin/python3, whose python3-* packages are its own); the
#           interpreter can be named with VOXBOX_PYTHON.
#   EXTRAS  the package's extras, e.g. nifti or nifti,dask; none by default.
#   GROUPS  the project's own tools, dependency groups of pyproject.toml
#           (test, bench, docs), e.g. test or bench,docs; none by default.
# Installs the wheel VOXBOX_WHEEL when that is set, else builds this tree with
# pip (build isolation, scikit-build-core and pybind11 from the index; the
# CMake tree in build/wheel/ is kept, so a rebuild is incremental).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
venv=${1:?usage: scripts/install_python.sh VENV [EXTRAS] [GROUPS]}
extras=${2:+[$2]}
groups=()
IFS=, read -ra names <<<"${3:-}"
for name in "${names[@]}"; do
  groups+=(--group "$root/pyproject.toml:$name")
done
source "$root/scripts/python_env.sh"
make_venv "$venv"
# pip install --group: pip 25.1 or newer (a venv starts with its Python's own pip).
((${#groups[@]} == 0)) || pip_install "$venv" "pip>=25.1"
if [[ -n ${VOXBOX_WHEEL:-} ]]; then
  pip_install "$venv" "$VOXBOX_WHEEL$extras" "${groups[@]}"
  # The same version may be installed already from another build: this wheel wins.
  pip_install "$venv" --force-reinstall --no-deps "$VOXBOX_WHEEL"
else
  pip_install "$venv" "$root$extras" "${groups[@]}"
fi
"$venv/bin/python" -c 'import voxbox; print("voxbox", voxbox.__version__, "in", voxbox.__file__)'
