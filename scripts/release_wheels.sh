#!/usr/bin/env bash
# The manylinux wheels of a release for every CPython 3.9 to 3.14 found here,
# built and repaired as scripts/manylinux.sh builds them (the steps of
# scripts/manylinux_build.sh), without containers, into dist/ (or
# VOXBOX_WHEEL_DIR):
#   scripts/release_wheels.sh [PYTHON ...]
# PYTHON: the interpreters to build for; by default python3.9 ... python3.14
# on PATH, one that is absent (or does not run) skipped with one line. Each
# interpreter gets an x86_64 wheel, and an aarch64 one when Debian has an
# arm64 CPython of its version (whose headers it builds against), else one
# line says it is skipped.
# No wheel is tested here: scripts/test.sh tests this machine's CPython's
# wheels, built the same way. Ends with one line per wheel
#   release: WHEEL: TAG, SIZE KiB
# and the first failure with one line naming it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${VOXBOX_WHEEL_DIR:-$root/dist}
work=$root/build-manylinux
candidates=("$@")
((${#candidates[@]})) || candidates=(python3.9 python3.10 python3.11 python3.12 python3.13 python3.14)
pythons=()
for python in "${candidates[@]}"; do
  if "$python" -c '' 2>/dev/null; then  # a pyenv shim of a version not chosen runs not
    pythons+=("$python")
  else
    echo "release: $python not found: skipped"
  fi
done
((${#pythons[@]})) || { echo "release: none of ${candidates[*]} found" >&2; exit 1; }
source "$root/scripts/manylinux_build.sh"  # manylinux_tools, manylinux_wheel, wheel_tag, fail

for python in "${pythons[@]}"; do
  # Each interpreter in a shell of its own: its tools venv goes first on PATH.
  (
    VOXBOX_PYTHON=$python manylinux_tools
    ((minor >= 9 && minor <= 14)) || fail "$python is CPython $py, not 3.9 to 3.14"
    arches=(x86_64)
    # Without the arm64 architecture the build says how to add it.
    if ! dpkg --print-foreign-architectures | grep -qx arm64 ||
       apt-cache show "python$py-minimal:arm64" >/dev/null 2>&1; then
      arches+=(aarch64)
    else
      echo "release: aarch64 for CPython $py skipped: Debian has no arm64 CPython $py"
    fi
    for arch in "${arches[@]}"; do
      wheel=$(manylinux_wheel "$arch")
      echo "release: $(basename "$wheel"): $(wheel_tag "$wheel"), $(du -k "$wheel" | cut -f 1) KiB"
    done
  )
done
