#!/usr/bin/env bash
# Installs, with apt-get, what building and testing the toolbox needs on Debian.
# --bench adds the peers that benchmarks compare against (OpenCV, Eigen, and the
# Python and Octave packages used by the side-by-side comparison), and the data.
# --data adds a real T1-weighted head (Debian's mricron-data) and matplotlib, for
# the brain demo and the MRI benchmark; no routine needs them.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
          octave liboctave-dev python3-mpmath)
# The Python package (built offline into a venv) and its tests and command line.
packages+=(python3-venv python3-pip python3-setuptools python3-wheel pybind11-dev python3-pybind11
           python3-numpy python3-pytest python3-nibabel)
# voxbox.dask, its command-line runs and tests: chunked volumes on dask.distributed, Zarr.
packages+=(python3-dask python3-distributed python3-zarr)
if [[ " $* " == *" --bench "* ]]; then
  packages+=(libopencv-dev libeigen3-dev python3-numpy python3-scipy python3-skimage
             python3-opencv python3-sklearn octave-image)
fi
if [[ " $* " == *" --bench "* || " $* " == *" --data "* ]]; then
  packages+=(mricron-data python3-matplotlib python3-scipy)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
