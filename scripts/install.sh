#!/usr/bin/env bash
# Installs, with apt-get, what building and testing the toolbox needs on Debian:
# GNU Octave and the C++ toolchain. The Python side comes from the Python
# package index into venvs (scripts/install_python.sh, scripts/python_tools.sh).
# --bench adds the C++ and Octave peers that benchmarks compare against (OpenCV,
# Eigen, Octave's image package; the Python peers are the `bench` dependency
# group), and the data.
# --data adds a real T1-weighted head (Debian's mricron-data), for the brain
# demo and the MRI benchmark; no routine needs it.
# --docs adds what the documentation site needs beyond the `docs` dependency
# group: the head for the gallery, and headless Chromium with its driver for
# the browser check (tests/docs/check_site.py).
# --platforms adds the cross compilers and the runners of the platform stage
# (scripts/platforms.sh): Debian's i686 and aarch64 Linux cross compilers,
# MinGW-w64 for 64- and 32-bit Windows, qemu-user and wine (wine32 needs the
# i386 architecture, added here). Not g++-multilib: it cannot be installed
# beside the aarch64 cross compiler, and the i686 one needs it not. ccache
# keeps the cross builds' objects for the next checkout. It also adds the
# arm64 architecture, whose CPython packages scripts/manylinux.sh downloads
# (apt-get download) to build and run the aarch64 wheel under qemu-user; zig
# and auditwheel come from the Python package index there.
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
if [[ " $* " == *" --platforms "* ]]; then
  packages+=(g++-i686-linux-gnu g++-aarch64-linux-gnu g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
             qemu-user wine wine64 wine32:i386 ccache)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The foreign architectures to add: i386 for wine32, arm64 for the aarch64 wheel.
architectures=()
[[ " ${missing[*]} " == *":i386 "* ]] && architectures+=(i386)
[[ " $* " == *" --platforms "* ]] && architectures+=(arm64)
foreign=()
for arch in "${architectures[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || foreign+=("$arch")
done
if ((${#missing[@]} == 0 && ${#foreign[@]} == 0)); then
  exit 0
fi

echo "install: ${missing[*]}${foreign[*]:+ (architectures: ${foreign[*]})}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
for arch in "${foreign[@]}"; do
  "${as_root[@]}" dpkg --add-architecture "$arch"
done
"${as_root[@]}" apt-get update -qq
((${#missing[@]} == 0)) || "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
