#!/usr/bin/env bash
# Every test: installs what is missing, then
#   1. builds the toolbox and runs the unit tests and the Octave tests (ctest),
#      then builds the Octave package, installs it into a temporary prefix (with
#      make, and without) and runs the routines' in-file tests against it,
#   2. runs the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. runs the threaded tests under ThreadSanitizer,
#   4. runs the gateway fuzzer for a short while per routine (FUZZ_SECONDS, default 20),
#   5. installs the Python package into build/venv and runs pytest on it (compared
#      with the Octave modules of stage 1), then again with its extension under
#      AddressSanitizer (build/venv-asan).
# Ends with one line "tests: N passed, M failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install.sh || exit 1

passed=0
failed=0
count_ctest() {  # reads ctest's summary line from its log
  local line total bad
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  if [[ -z "$line" ]]; then
    failed=$((failed + 1))
  else
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
}
stage() { echo; echo "==== $*"; }

stage "build and test (GNU Octave and embedded host)"
mkdir -p build
if bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release; then
  (cd build && ctest --output-on-failure -j2 2>&1) | tee build/ctest.log
  count_ctest build/ctest.log
else
  failed=$((failed + 1))
fi

stage "Octave package: pkg install into a temporary prefix, with make and without, the in-file tests of the installed routines"
if tarball=$(bash scripts/package.sh build); then
  for make in with-make without-make; do
    log=build/package-$make.log
    bash tests/package/round_trip.sh "--$make" "$tarball" >"$log" 2>&1
    status=$?
    cat "$log"
    ok=$(grep -c '^PASS' "$log")
    bad=$(grep -c '^FAIL' "$log")
    passed=$((passed + ok))
    failed=$((failed + bad + (status != 0 && bad == 0)))
  done
else
  failed=$((failed + 1))
fi

stage "AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVOXBOX_SANITIZE=address,undefined; then
  (cd build-asan && ctest --output-on-failure -j2 -L unit 2>&1) | tee build-asan/ctest.log
  count_ctest build-asan/ctest.log
else
  failed=$((failed + 1))
fi

stage "ThreadSanitizer (threaded tests)"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
if bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXBOX_SANITIZE=thread -DVOXBOX_OPENMP=OFF; then
  (cd build-tsan && ctest --output-on-failure -L threads 2>&1) | tee build-tsan/ctest.log
  if grep -q 'No tests were found' build-tsan/ctest.log; then
    echo "no threaded tests in this tree"
  else
    count_ctest build-tsan/ctest.log
  fi
else
  failed=$((failed + 1))
fi

stage "fuzzing every gateway"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=64
seconds=${FUZZ_SECONDS:-20}
if CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DVOXBOX_FUZZ=ON -DVOXBOX_SANITIZE=address,undefined -DVOXBOX_OPENMP=OFF -DVOXBOX_TESTS=OFF; then
  for module in build-fuzz/embedded/*.so; do
    routine=$(basename "$module" .so)
    mkdir -p "build-fuzz/corpus/$routine"
    if FUZZ_ROUTINE=$routine build-fuzz/fuzz/gateway_fuzzer "build-fuzz/corpus/$routine" \
         -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
         -artifact_prefix="build-fuzz/" >"build-fuzz/$routine.log" 2>&1; then
      echo "fuzz $routine: $(grep -E 'stat::number_of_executed_units' "build-fuzz/$routine.log" | awk '{print $2}') runs, clean"
      passed=$((passed + 1))
    else
      echo "fuzz $routine: FAILED"
      tail -n 40 "build-fuzz/$routine.log"
      failed=$((failed + 1))
    fi
  done
else
  failed=$((failed + 1))
fi

stage "Python package (pytest on the installed package)"
count_pytest() {  # reads pytest's closing line; status 5 means no test was collected
  local summary
  summary=$(tail -n 1 "$1")
  if (($2 == 5)); then
    echo "no Python tests collected"
    return
  fi
  local p f e
  p=$(grep -oE '[0-9]+ passed' <<<"$summary" | grep -oE '[0-9]+' || true)
  f=$(grep -oE '[0-9]+ failed' <<<"$summary" | grep -oE '[0-9]+' || true)
  e=$(grep -oE '[0-9]+ errors?' <<<"$summary" | grep -oE '[0-9]+' || true)
  if [[ -z "$p$f$e" ]]; then
    failed=$((failed + 1))
  else
    passed=$((passed + ${p:-0}))
    failed=$((failed + ${f:-0} + ${e:-0}))
    if (($2 != 0)) && [[ -z "$f$e" ]]; then failed=$((failed + 1)); fi
  fi
}
pytest_args=(-m pytest python/tests -q -p no:cacheprovider)
if bash scripts/install_python.sh "$root/build/venv"; then
  VOXBOX_TOOLBOX="$root/build/toolbox" build/venv/bin/python "${pytest_args[@]}" 2>&1 | tee build/pytest.log
  count_pytest build/pytest.log "${PIPESTATUS[0]}"
else
  failed=$((failed + 1))
fi

stage "Python package under AddressSanitizer"
# Python is not built with the sanitizer: its runtime is preloaded, with the
# C++ runtime, whose throw it intercepts. Python's own allocations outlive the
# run by design, hence no leak check; NumPy must see NULL for sizes it cannot
# have, as without the sanitizer.
if VOXBOX_SANITIZE=address bash scripts/install_python.sh "$root/build/venv-asan"; then
  LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)" \
    ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:abort_on_error=1 \
    build/venv-asan/bin/python "${pytest_args[@]}" 2>&1 | tee build/pytest-asan.log
  count_pytest build/pytest-asan.log "${PIPESTATUS[0]}"
else
  failed=$((failed + 1))
fi

echo
echo "tests: $passed passed, $failed failed"
((failed == 0))
