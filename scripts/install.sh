#!/usr/bin/env bash
# Installs, with apt-get, what building and testing the toolbox needs on Debian:
# GNU Octave and the C++ toolchain. The Python side comes from the Python
# package index into venvs (scripts/install_python.sh, scripts/python_tools.sh).
# --bench adds the C++ and Octave peers that benchmarks compare against (OpenCV,
# Eigen, Octave's image package; the Python peers are the `bench` extra), and the data.
# --data adds a real T1-weighted head (Debian's mricron-data), for the brain
# demo and the MRI benchmark; no routine needs it.
# --docs adds what the documentation site needs beyond the `docs` extra: the
# head for the gallery, and headless Chromium with its driver for the browser
# check (tests/docs/check_site.py).
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
          octave liboctave-dev)
if [[ " $* " == *" --bench "* ]]; then
  packages+=(libopencv-dev libeigen3-dev octave-image)
fi
if [[ " $* " == *" --bench "* || " $* " == *" --data "* || " $* " == *" --docs "* ]]; then
  packages+=(mricron-data)
fi
if [[ " $* " == *" --docs "* ]]; then
  packages+=(chromium chromium-driver)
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
