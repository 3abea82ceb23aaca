#!/usr/bin/env bash
# The main job: installs what is missing, builds the toolbox for GNU Octave and
# runs the demo, which prints a summary and writes PNG figures to build/demo/;
# then installs the Python package into build/venv (pip, from this tree and the
# Python package index) and runs its demo and the denoisers on a real
# T1-weighted head (figures in build/demo/brain_*.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install.sh --data
mkdir -p build
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
octave-cli --norc --quiet --no-window-system \
  --eval "addpath('$root/build/toolbox'); addpath('$root/demo'); run_demo('$root/build/demo');"

bash scripts/install_python.sh "$root/build/venv" nifti bench
"$root/build/venv/bin/python" demo/python_demo.py "$root/build/demo/python"
"$root/build/venv/bin/python" demo/brain_demo.py "$root/build/demo"
