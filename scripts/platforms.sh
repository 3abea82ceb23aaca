#!/usr/bin/env bash
# The routines' bits on every target this machine can build and run:
#   linux-x86_64 (native), linux-i686 (run natively through the target's
#   loader), linux-aarch64 (qemu-aarch64), windows-x86_64 and windows-i686
#   (wine), and linux-x86_64-plain: the native build on the plain C++ paths
#   of lib/core/portability.h (VOXBOX_PLAIN_CXX), those that compilers
#   without GCC's extensions take.
# For each target: builds the library, the embedded host, the gateways and the
# unit tests with Debian's cross compilers (cmake/toolchains/), runs the unit
# and gateway tests and the platform digests (tests/platforms/digests.cpp:
# every routine's outputs on fixed inputs through the gateways, hashed), then
# prints the digests side by side and fails on any difference from
# linux-x86_64. A target whose compiler or runner is missing is skipped with
# the package to install (scripts/install.sh --platforms installs them all).
#
#   scripts/platforms.sh [TARGET ...]   default: all six
# macos-arm64 and macos-x86_64, asked for by name, are compiled and linked
# only (zig c++, from the ziglang package in build/venv-zig): the library,
# the embedded host, the gateways and the Python extension.
# Build trees: build/platforms/<target>, reused incrementally, through ccache
# where it is installed (its cache outlives the build trees). With
# VOXBOX_REFERENCE_BUILD=DIR the linux-x86_64 digests come from that
# configured tree (scripts/test.sh passes build/) instead of a tree of their
# own. Ends with one line "platforms: N passed, M failed, K skipped".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=${VOXBOX_PLATFORMS_DIR:-$root/build/platforms}
all=(linux-x86_64 linux-x86_64-plain linux-i686 linux-aarch64 windows-x86_64 windows-i686)
macos=(macos-arm64 macos-x86_64)
reference=linux-x86_64
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")
# The reference digests come first, whatever was asked for.
[[ " ${targets[*]} " == *" $reference "* ]] || targets=("$reference" "${targets[@]}")
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Wine runs the Windows programs in a prefix of its own, made once.
mkdir -p "$out"
export WINEPREFIX=$out/wine WINEDEBUG=-all

# Under emulation, tests that prove nothing the others do not, at a cost
# beyond this stage's budget (minutes under qemu): the region test repeats
# the whole-volume denoisers on many chunkings.
slow_under_emulation='^denoise_region_test$'
# qemu-user cannot fork() a process that has threads (the child's emulator
# fails assertions of its own): the test of a forked child runs elsewhere.
forks_under_qemu='-PatchThreads.AForkedChildGathersAfterTheParentsTeam'
zig_python=$root/build/venv-zig/bin/python
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Hits across checkouts: paths below the root are hashed relative to it.
  export CCACHE_BASEDIR=$root
fi

# What a target needs: "file-or-command package" pairs.
needs() {
  case $1 in
    linux-x86_64 | linux-x86_64-plain) echo "g++ g++" ;;
    linux-i686) echo "i686-linux-gnu-g++ g++-i686-linux-gnu" ;;
    linux-aarch64) echo "aarch64-linux-gnu-g++ g++-aarch64-linux-gnu qemu-aarch64 qemu-user" ;;
    windows-x86_64) echo "x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix /usr/lib/wine/wine64 wine64" ;;
    windows-i686) echo "i686-w64-mingw32-g++-posix g++-mingw-w64-i686-posix /usr/lib/wine/wine wine32:i386" ;;
    macos-arm64 | macos-x86_64) echo "python3 python3" ;;
    *) return 1 ;;
  esac
}
missing_package() {  # the first package whose file or command is missing
  local pairs
  read -ra pairs <<<"$(needs "$1")"
  for ((k = 0; k < ${#pairs[@]}; k += 2)); do
    local thing=${pairs[k]}
    if [[ $thing == /* ]]; then [[ -e $thing ]] || { echo "${pairs[k + 1]}"; return; }
    else command -v "$thing" >/dev/null || { echo "${pairs[k + 1]}"; return; }; fi
  done
}

# The totals and count (scripts/results.sh), make_venv and pip_install.
source scripts/results.sh
source scripts/python_env.sh
skipped=0
timings=()
declare -A digests=()

for target in "${targets[@]}"; do
  start=$SECONDS
  if ! needs "$target" >/dev/null; then
    echo "platforms: unknown target $target (one of ${all[*]} ${macos[*]})"
    count 1
    continue
  fi
  package=$(missing_package "$target")
  if [[ -n $package ]]; then
    echo "platforms: skip $target: install $package (scripts/install.sh --platforms)"
    skipped=$((skipped + 1))
    continue
  fi
  echo "==== $target"
  dir=$out/$target
  options=(-DCMAKE_BUILD_TYPE=Release -DVOXBOX_OCTAVE=OFF -DVOXBOX_PYTHON=OFF "${launcher[@]}")
  if [[ $target == "$reference" && -n ${VOXBOX_REFERENCE_BUILD:-} ]]; then
    # The configured tree of the caller, built already.
    dir=$VOXBOX_REFERENCE_BUILD
    rm -f "$dir/digests.txt"
    (cd "$dir" && cmake --build . --target platform_digests && ctest --output-on-failure -R '^platform_digests$' 2>&1) \
      >"$out/$target.ctest.log"
    count $? "$out/$target.ctest.log"
    grep -E 'tests passed|\*\*\*|Failed' "$out/$target.ctest.log" | sed "s/^/  $target: /"
    [[ -s $dir/digests.txt ]] && while read -r name digest _; do digests[$target,$name]=$digest; done <"$dir/digests.txt"
    timings+=("$(printf '%6d s  %s' $((SECONDS - start)) "$target")")
    continue
  fi
  if [[ $target == macos-* ]]; then
    # Compiled and linked only: nothing here runs a macOS program.
    [[ -x $zig_python ]] || { make_venv "$root/build/venv-zig" && pip_install "$root/build/venv-zig" "ziglang==0.17.1"; }
    mkdir -p "$dir"
    if VOXBOX_ZIG_PYTHON=$zig_python cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target.cmake" -DVOXBOX_TESTS=OFF -DVOXBOX_PYTHON=ON \
         -DPython_EXECUTABLE="$(command -v python3)" -Dpybind11_DIR="$("$root/build/venv-tools/bin/python" -m pybind11 --cmakedir)" \
         >"$dir.build.log" 2>&1 && cmake --build "$dir" >>"$dir.build.log" 2>&1; then
      echo "  $target: the library, the embedded host, the gateways and the Python extension link (not run)"
      count 0
    else
      tail -n 30 "$dir.build.log"
      echo "  $target: build failed ($dir.build.log)"
      count 1
    fi
    timings+=("$(printf '%6d s  %s' $((SECONDS - start)) "$target")")
    continue
  fi
  filter='*'
  if [[ $target == linux-x86_64* ]]; then
    # The digests alone: the main build runs the native unit tests.
    build=(--target platform_digests)
    select=(-R '^platform_digests$')
    [[ $target == *-plain ]] && options+=(-DCMAKE_CXX_FLAGS=-DVOXBOX_PLAIN_CXX)
  else
    # Test programs at -O1 (VOXBOX_TEST_OPTIMIZE_FLAGS) build in half the time.
    options+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target.cmake" -DVOXBOX_TEST_OPTIMIZE_FLAGS=-O1
              -DVOXBOX_WINEPREFIX="$WINEPREFIX")
    build=()
    select=(-L 'unit|platforms')
    # wine now and then refuses to start one of many programs started side by
    # side ("Application could not be started"); such a test runs once more.
    [[ $target == windows-* ]] && select+=(--repeat until-pass:2)
    if [[ $target == linux-aarch64 ]]; then
      select+=(-E "$slow_under_emulation")
      filter=$forks_under_qemu
    fi
  fi
  rm -f "$dir/digests.txt"
  if [[ $target == windows-* && ! -d $WINEPREFIX ]]; then
    wineboot --init >/dev/null 2>&1 || echo "platforms: wineboot failed (the tests say more)"
  fi
  mkdir -p "$dir"
  if cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" >"$dir.build.log" 2>&1 &&
     cmake --build "$dir" "${build[@]}" >>"$dir.build.log" 2>&1; then
    (cd "$dir" && GTEST_FILTER=$filter ctest --output-on-failure -j"$CMAKE_BUILD_PARALLEL_LEVEL" "${select[@]}" 2>&1) \
      >"$dir/ctest.log"
    count $? "$dir/ctest.log"
    grep -E 'tests passed|\*\*\*|Failed' "$dir/ctest.log" | sed "s/^/  $target: /"
  else
    tail -n 30 "$dir.build.log"
    echo "  $target: build failed ($dir.build.log)"
    count 1
  fi
  if [[ -s $dir/digests.txt ]]; then
    while read -r name digest _; do digests[$target,$name]=$digest; done <"$dir/digests.txt"
  fi
  timings+=("$(printf '%6d s  %s' $((SECONDS - start)) "$target")")
done

# The digests side by side, each checked against linux-x86_64's.
compared=()
for target in "${targets[@]}"; do [[ $target == macos-* ]] || compared+=("$target"); done
names=(patchgather patchscatter patchtally windowsum eigpairfield_vx eigpairfield_vy eigpairfield_vz
       eigpairfield_value voldenoise_gaussian voldenoise_rician voldenoise_local_gaussian voldenoise_local_rician
       voldenoise_grouped_gaussian voldenoise_grouped_rician)
echo
printf '%-28s' output
for target in "${compared[@]}"; do printf ' %-19s' "$target"; done
echo
differences=0
for name in "${names[@]}"; do
  printf '%-28s' "$name"
  want=${digests[$reference,$name]:-}
  for target in "${compared[@]}"; do
    got=${digests[$target,$name]:-}
    mark=' '
    if [[ -z $got ]]; then got='-'
    elif [[ -n $want && $got != "$want" ]]; then mark='!'; differences=$((differences + 1)); fi
    printf ' %-18s%s' "$got" "$mark"
  done
  echo
done
# One comparison per target and output; a target without digests (skipped or
# failed) has been counted already.
for target in "${compared[@]}"; do
  [[ $target == "$reference" ]] && continue
  for name in "${names[@]}"; do
    got=${digests[$target,$name]:-}
    [[ -z $got || -z ${digests[$reference,$name]:-} ]] && continue
    if [[ $got == "${digests[$reference,$name]}" ]]; then count 0; else count 1; fi
  done
done
if [[ -z ${digests[$reference,patchgather]:-} ]]; then
  echo "platforms: no $reference digests to compare with"
  count 1
fi
((differences)) && echo "platforms: $differences digests differ from $reference (marked !)"
echo
printf '%s\n' "${timings[@]}"
echo "platforms: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
