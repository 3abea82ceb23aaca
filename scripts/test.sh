#!/usr/bin/env bash
# Every test: installs what is missing (Octave and the C++ toolchain from
# Debian's packages, the Python side from the Python package index), then
#   1. builds the sdist and from it the wheel (dist/), and installs the wheel
#      with its test dependencies into build/venv,
#   2. builds the toolbox, the unit tests and the Python extension over the
#      same library (build/) and runs the unit tests and the Octave tests
#      (ctest), then builds the Octave package, installs it into a temporary
#      prefix (with make, and without) and runs the routines' in-file tests,
#      then the platform stage (scripts/platforms.sh): the routines' digests
#      and the unit tests on the cross-built 32-bit, ARM and Windows targets,
#   3. runs the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#   4. runs the threaded tests under ThreadSanitizer,
#   5. runs the gateway fuzzer for a short while per routine (FUZZ_SECONDS, default 20),
#   6. builds the manylinux wheels of this machine's CPython (scripts/manylinux.sh)
#      and runs pytest on the x86_64 one installed in a fresh venv (compared
#      with the Octave modules of stage 2) and the bits tests on the aarch64
#      one under qemu-user, checks dist/ with twine as the package index
#      would, then runs pytest on the extension built under AddressSanitizer
#      in stage 3 and on the wheel of stage 1 with the oldest NumPy voxbox
#      declares.
# Ends with one line "tests: N passed, M failed".
#
# scripts/test.sh --quick: the contributor's loop after a change: an
# incremental build of build/, the unit tests, the routines' in-file Octave
# tests and the Python tests that start no cluster, on the extension of
# build/ (build/python), in a few minutes.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
quick=0
[[ ${1:-} == --quick ]] && quick=1
# --docs: Chromium for the site's check, and the real T1 head that the gallery
# and the noise estimator's tests read.
bash scripts/install.sh --docs --platforms || exit 1
bash scripts/python_tools.sh || exit 1

# The totals and count, the one reader of the stages' logs.
source scripts/results.sh
source scripts/python_env.sh
# Each stage's wall time, listed before the closing line.
timings=()
stage_name=""
stage_start=$SECONDS
end_stage() {
  [[ -n $stage_name ]] && timings+=("$(printf '%6d s  %s' $((SECONDS - stage_start)) "${stage_name%%:*}")")
  stage_name=""
}
stage() { end_stage; echo; echo "==== $*"; stage_name=$*; stage_start=$SECONDS; }
finish() {
  end_stage
  echo
  echo "stage times:"
  printf '%s\n' "${timings[@]}"
  printf '%6d s  in all\n' "$SECONDS"
  echo "tests: $passed passed, $failed failed"
  ((failed == 0))
}

# pytest [LOG] [ENV=VALUE ...] -- PYTHON [pytest arguments]: runs the suite, counts it.
run_pytest() {
  local log=$1
  shift
  local env=()
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  local python=$1
  shift
  env "${env[@]}" "$python" -m pytest python/tests -q -p no:cacheprovider "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  if ((status == 5)); then  # pytest collected no test
    echo "no Python tests collected"
  else
    count "$status" "$log"
  fi
}
# The Python extension in a CMake tree: the venv's interpreter, pybind11 of build/venv-tools.
python_cmake() {
  echo -DVOXBOX_PYTHON=ON -DPython_EXECUTABLE="$root/build/venv/bin/python" \
       -Dpybind11_DIR="$(build/venv-tools/bin/python -m pybind11 --cmakedir)"
}
ctest_stage() {  # ctest_stage DIR [ctest arguments]: runs and counts
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure "$@" 2>&1) | tee "$dir/ctest.log"
  count "${PIPESTATUS[0]}" "$dir/ctest.log"
}

if ((quick)); then
  stage "quick: incremental build, unit tests, in-file Octave tests, Python tests without a cluster"
  [[ -x build/venv/bin/python ]] || bash scripts/install_python.sh build/venv nifti,dask test || exit 1
  # shellcheck disable=SC2046
  if bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release $(python_cmake); then
    ctest_stage build -j2 -L unit
    ctest_stage build -j2 -R octave_in_file
    run_pytest build/pytest-quick.log PYTHONPATH="$root/build/python" VOXBOX_TOOLBOX="$root/build/toolbox" \
      VOXBOX_BUILD_DIR="$root/build" -- build/venv/bin/python -m "not slow"
  else
    count 1
  fi
  finish
  exit
fi

stage "Python package: sdist, the wheel built from it, installed into build/venv"
mkdir -p build
wheel=""
if wheel=$(bash scripts/wheel.sh "$root/dist") && VOXBOX_WHEEL=$wheel bash scripts/install_python.sh build/venv nifti,dask test; then
  echo "wheel: $wheel"
else
  count 1
fi

stage "build and test (GNU Octave, embedded host, Python extension)"
# shellcheck disable=SC2046
if bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release $(python_cmake); then
  ctest_stage build -j2
else
  count 1
fi

stage "Octave package: pkg install into a temporary prefix, with make and without, the in-file tests of the installed routines"
if tarball=$(bash scripts/package.sh build); then
  for make in with-make without-make; do
    log=build/package-$make.log
    bash tests/package/round_trip.sh "--$make" "$tarball" >"$log" 2>&1
    status=$?
    cat "$log"
    count "$status" "$log"
  done
else
  count 1
fi

stage "platforms: digests, unit and gateway tests on linux-i686, linux-aarch64 (qemu), windows-x86_64 and windows-i686 (wine)"
# VOXBOX_PLATFORMS: the targets to run (scripts/platforms.sh names them), all by default.
# shellcheck disable=SC2086
VOXBOX_REFERENCE_BUILD=$root/build bash scripts/platforms.sh ${VOXBOX_PLATFORMS:-} 2>&1 | tee build/platforms.log
count "${PIPESTATUS[0]}" build/platforms.log

stage "AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
asan_built=0
# shellcheck disable=SC2046
if bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXBOX_SANITIZE=address,undefined $(python_cmake); then
  asan_built=1
  ctest_stage build-asan -j2 -L unit
else
  count 1
fi

stage "ThreadSanitizer (threaded tests)"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
if bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXBOX_SANITIZE=thread -DVOXBOX_OPENMP=OFF; then
  (cd build-tsan && ctest --output-on-failure -j2 -L threads 2>&1) | tee build-tsan/ctest.log
  status=${PIPESTATUS[0]}
  if grep -q 'No tests were found' build-tsan/ctest.log; then
    echo "no threaded tests in this tree"
  else
    count "$status" build-tsan/ctest.log
  fi
else
  count 1
fi

stage "fuzzing every gateway"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=64
seconds=${FUZZ_SECONDS:-20}
if CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DVOXBOX_FUZZ=ON -DVOXBOX_SANITIZE=address,undefined -DVOXBOX_OPENMP=OFF -DVOXBOX_TESTS=OFF; then
  # Every routine of the routine table: one without its module fails.
  for routine in $(cmake -P cmake/print_lists.cmake | sed -n 's/^VOXBOX_ROUTINES := //p'); do
    mkdir -p "build-fuzz/corpus/$routine"
    log=build-fuzz/$routine.log
    module=build-fuzz/embedded/$routine.so
    echo "no module $module" >"$log"
    if [[ -f $module ]] && FUZZ_ROUTINE=$routine build-fuzz/fuzz/gateway_fuzzer "build-fuzz/corpus/$routine" \
         -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
         -artifact_prefix="build-fuzz/" >"$log" 2>&1; then
      echo "fuzz $routine: $(grep -E 'stat::number_of_executed_units' "$log" | awk '{print $2}') runs, clean"
      count 0
    else
      echo "fuzz $routine: FAILED"
      tail -n 40 "$log"
      count 1
    fi
  done
else
  count 1
fi

stage "manylinux wheels of this machine's CPython: x86_64's Python suite, aarch64's bits tests under qemu; twine check"
# scripts/manylinux.sh builds each with zig, repairs it, checks its tag and
# tests it as installed (x86_64: every test, in a fresh venv, against the
# Octave modules of stage 2); a failure ends it with one line naming the
# wheel, or the tool missing and its package.
for arch in x86_64 aarch64; do
  VOXBOX_TOOLBOX="$root/build/toolbox" VOXBOX_PYTEST_MARK= bash scripts/manylinux.sh "$arch" 2>&1 |
    tee "build/manylinux-$arch.log"
  count "${PIPESTATUS[0]}" "build-manylinux/$arch.pytest.log"
done
# What the package index checks before it takes an upload: the metadata and the README's rendering.
if COLUMNS=200 build/venv-tools/bin/twine --no-color check --strict dist/* >build/twine.log 2>&1; then
  echo "twine check: dist/ passed"
  count 0
else
  reason=$({ grep -m1 -E '^(ERROR|WARNING)' build/twine.log || tail -n1 build/twine.log; } | sed -E 's/ +/ /g; s/ $//')
  echo "twine check: the package index would refuse dist/ (build/twine.log): $reason"
  count 1
fi

stage "Python extension under AddressSanitizer"
# Python is not built with the sanitizer: its runtime is preloaded, with the
# C++ runtime, whose throw it intercepts. Python's own allocations outlive the
# run by design, hence no leak check; NumPy must see NULL for sizes it cannot
# have, as without the sanitizer. The package is build-asan's (PYTHONPATH).
if ((asan_built)); then
  run_pytest build/pytest-asan.log PYTHONPATH="$root/build-asan/python" \
    LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)" \
    ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:abort_on_error=1 -- build/venv/bin/python
else
  count 1
fi

stage "documentation site: built with warnings as errors, every page in headless Chromium"
if [[ -n $wheel ]]; then
  VOXBOX_WHEEL=$wheel bash scripts/docs.sh --check >build/docs.log 2>&1
  status=$?
  cat build/docs.log
  # The check's self-test (pytest's closing line) and the walk ("N passed, M failed").
  count "$status" build/docs.log
else
  count 1
fi

stage "Python package with the oldest NumPy it declares"
oldest=$(grep -oE '"numpy>=[0-9.]+"' pyproject.toml | grep -oE '[0-9][0-9.]*')
venv_old=build/venv-numpy-$oldest
if [[ -n $wheel ]] && make_venv "$venv_old" && pip_install "$venv_old" "numpy==$oldest" pytest &&
   pip_install "$venv_old" --force-reinstall --no-deps "$wheel"; then
  run_pytest build/pytest-numpy-oldest.log VOXBOX_TOOLBOX="$root/build/toolbox" VOXBOX_BUILD_DIR="$root/build" \
    -- "$venv_old/bin/python"
else
  count 1
fi

finish
