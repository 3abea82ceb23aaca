#!/usr/bin/env bash
# Installs the Python package voxbox into a venv (default build/venv), offline,
# from Debian's packages only: scripts/install_python.sh [VENV]
# VOXBOX_SANITIZE=address builds its extension under AddressSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
venv=${1:-$root/build/venv}
# Debian's Python: its packages (numpy, pybind11, setuptools, nibabel) are the venv's.
python=/usr/bin/python3
[[ -x $python ]] || python=python3
[[ -x $venv/bin/python ]] || "$python" -m venv --system-site-packages "$venv"
cd "$root"
"$venv/bin/pip" install --quiet --no-build-isolation --no-index --force-reinstall --no-deps --no-cache-dir .
