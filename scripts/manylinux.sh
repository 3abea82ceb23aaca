#!/usr/bin/env bash
# Manylinux wheels of voxbox for this machine's CPython (python3), built here
# without containers and tested as a user gets them:
#   x86_64   compiled with zig for glibc 2.17 (cmake/toolchains/manylinux-x86_64.cmake),
#            repaired and checked with auditwheel, installed into a fresh venv
#            with the test requirements, the Python suite run on it
#            against Octave's bits (VOXBOX_TOOLBOX, default build/toolbox).
#   aarch64  the same against Debian's arm64 CPython of the same version:
#            its packages are unpacked into a sysroot, not installed
#            (python3:arm64 would replace the machine's python3); NumPy and
#            pytest for aarch64 from the index; the bits tests run under
#            qemu-aarch64.
#   scripts/manylinux.sh [ARCH ...]   default: x86_64 aarch64
# The build and repair are scripts/manylinux_build.sh's (as for a release,
# scripts/release_wheels.sh). VOXBOX_PYTEST_MARK selects the x86_64 suite's
# tests (pytest -m; default "not slow", empty: every test).
# The wheels go to dist/ (or VOXBOX_WHEEL_DIR); tools, build trees, sysroot
# and logs to build-manylinux/. Each wheel ends with one line
#   manylinux: WHEEL: TAG, SIZE, install N s, TESTS
# and the first failure (a tool missing, a build, a tag that is not manylinux
# 2.28 or older, a failed test) with one line naming it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${VOXBOX_WHEEL_DIR:-$root/dist}
work=$root/build-manylinux
toolbox=${VOXBOX_TOOLBOX:-$root/build/toolbox}
[[ -d $toolbox ]] || echo "manylinux: no Octave toolbox in $toolbox (VOXBOX_TOOLBOX): the Octave comparisons skip" >&2
arches=("$@")
((${#arches[@]})) || arches=(x86_64 aarch64)
source "$root/scripts/manylinux_build.sh"  # manylinux_tools, manylinux_wheel, arm64_sysroot, fail
manylinux_tools

# seconds_since START_NS: the time since START_NS (date +%s%N), as "N.N".
seconds_since() { awk -v a="$1" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }

# summary WHEEL INSTALL-SECONDS PYTEST-LOG: the wheel's line.
summary() {
  local size
  size=$(du -k "$1" | cut -f 1)
  echo "manylinux: $(basename "$1"): $(wheel_tag "$1"), $size KiB, install $2 s, $(tail -n 1 "$3" | tr -d '=' | xargs)"
}

# The test requirements: the test dependency group with the extras nifti and
# dask (pip 25.1 or newer reads groups).
test_requirements() {  # VENV WHEEL
  pip_install "$1" --upgrade pip && pip_install "$1" "$2[nifti,dask]" --group "$root/pyproject.toml:test"
}

x86_64() {
  local wheel venv=$work/venv-x86_64 run=$work/run-x86_64 log=$work/x86_64.pytest.log start seconds
  rm -f "$log"
  wheel=$(manylinux_wheel x86_64)
  rm -rf "$venv" "$run"
  mkdir -p "$run"
  make_venv "$venv"
  start=$(date +%s%N)
  pip_install "$venv" "$wheel" || fail "$(basename "$wheel"): pip install failed"
  seconds=$(seconds_since "$start")
  test_requirements "$venv" "$wheel" || fail "$(basename "$wheel"): the test requirements did not install"
  # From a folder outside the tree: the installed package is the one tested.
  (cd "$run" && VOXBOX_TOOLBOX=$toolbox "$venv/bin/python" -m pytest "$root/python/tests" -q \
     -m "${VOXBOX_PYTEST_MARK-not slow}" -p no:cacheprovider) >"$log" 2>&1 ||
    { tail -n 15 "$log" >&2; fail "$(basename "$wheel"): the Python suite failed ($log)"; }
  summary "$wheel" "$seconds" "$log"
}

# A test that starts a child interpreter, which qemu-user cannot (without
# binfmt, an aarch64 program runs only through qemu).
under_qemu_not='not allocation_failure_in_the_call'
# The bits tests: the routines' results against Octave's, the arrays, the
# errors, the noise estimates. Masks, series and thread counts (the same bits
# whatever the split) run on the x86_64 wheel; on ARM the platform stage's
# unit tests cover the splits, under qemu too.
bits_tests=(test_octave_bits.py test_arrays.py test_errors.py test_noise.py test_noise_map.py)

aarch64() {
  local site=$work/site-aarch64 run=$work/run-aarch64 log=$work/aarch64.pytest.log
  local wheel start seconds target
  rm -f "$log"
  command -v qemu-aarch64 >/dev/null || fail "aarch64: qemu-aarch64 not found: apt-get install qemu-user"
  arm64_sysroot
  local python=(qemu-aarch64 -L "$sysroot" "$sysroot/usr/bin/python$py")
  wheel=$(manylinux_wheel aarch64)
  rm -rf "$site" "$run"
  mkdir -p "$run"
  target=(--target "$site" --platform manylinux_2_17_aarch64 --platform manylinux_2_28_aarch64
          --python-version "$py" --implementation cp --abi "cp3$minor" --only-binary=:all:)
  start=$(date +%s%N)
  pip_install "$tools" "${target[@]}" "$wheel" || fail "$(basename "$wheel"): pip install failed"
  seconds=$(seconds_since "$start")
  pip_install "$tools" "${target[@]}" "pytest>=7" || fail "$(basename "$wheel"): pytest for aarch64 did not install"
  (cd "$run" && VOXBOX_TOOLBOX=$toolbox PYTHONPATH=$site "${python[@]}" -m pytest \
     "${bits_tests[@]/#/$root/python/tests/}" -q -p no:cacheprovider -k "$under_qemu_not") >"$log" 2>&1 ||
    { tail -n 15 "$log" >&2; fail "$(basename "$wheel"): the bits tests failed under qemu ($log)"; }
  summary "$wheel" "$seconds" "$log"
}

for arch in "${arches[@]}"; do
  case $arch in
    x86_64 | aarch64) "$arch" ;;
    *) fail "unknown architecture $arch (x86_64 or aarch64)" ;;
  esac
done
