#!/usr/bin/env bash
# Writes the Octave package DIR/voxbox-<version>.tar.gz (DIR: build by default)
# and prints its path. Install it in Octave with
#   pkg install build/voxbox-<version>.tar.gz
# inst/ holds the help files, Contents.m and voxbox_version.m; src/ the library
# and gateway sources with a Makefile that builds the modules with mkoctfile;
# pre_install.m puts the help files beside the modules. Reads the build's
# lists with cmake (cmake/print_lists.cmake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build}" && cd "${1:-$root/build}" && pwd)
cd "$root"

# The version and its date: the version line of Contents.m, where they are written once.
read -r version released < <(sed -nE 's/^% Version ([0-9.]+) (.*)$/\1 \2/p' hosts/octave/Contents.m)
# The build's lists (the routines, sources and flags), in Make's syntax.
lists=$(cmake -P cmake/print_lists.cmake)
routines=$(sed -n 's/^VOXBOX_ROUTINES := //p' <<<"$lists")

name=voxbox-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg=$stage/$name
mkdir -p "$pkg/inst" "$pkg/src/cmake"

cat >"$pkg/DESCRIPTION" <<DESCRIPTION
Name: voxbox
Version: $version
Date: $(date -d "$released" +%F)
Author: the voxbox developers
Maintainer: the voxbox developers
Title: Exact, fast image and volume routines
Description: Compiled routines for imaging research: blocks of a regular grid
 cut out of an array, added back and counted, a box-sum filter, the dominant
 eigenpair of a field of 3x3 matrices, and blockwise non-local means denoising
 of 3-D volumes. Results are identical to the bit on every run, thread count
 and processor.
Depends: octave (>= 7.0.0)
SystemRequirements: a C++17 compiler with OpenMP
License: BSD-3-Clause
DESCRIPTION
cp LICENSE "$pkg/COPYING"
cp NEWS "$pkg/NEWS"
# The index follows Contents.m: its sections and the functions listed in them.
awk 'NR == 1 { sub(/^% VOXBOX +/, ""); print "voxbox >> " $0; next }
     /^% [A-Z]/ { section = substr($0, 3); next }
     /^%   [a-z_]+ +- / { if (section != "") { print section; section = "" } print " " $2 }' \
  hosts/octave/Contents.m >"$pkg/INDEX"

for routine in $routines; do
  cp "hosts/octave/$routine.m" "$pkg/inst/"
done
cp hosts/octave/Contents.m hosts/octave/voxbox_version.m "$pkg/inst/"

cp hosts/octave/package/pre_install.m "$pkg/"
mkdir -p "$pkg/src/hosts/octave"
cp -r lib include "$pkg/src/"
cp -r hosts/mex "$pkg/src/hosts/"
cp cmake/mex_exports.* cmake/sources.cmake cmake/flags.cmake "$pkg/src/cmake/"
cp hosts/octave/package/Makefile "$pkg/src/"
# Without make, pre_install.m builds with the mex build script instead.
cp hosts/octave/build_toolbox.m "$pkg/src/hosts/octave/"
{
  echo "# Written by scripts/package.sh (cmake/print_lists.cmake)."
  echo "$lists"
} >"$pkg/src/sources.mk"

tar -C "$stage" -czf "$out/$name.tar.gz" "$name"
echo "$out/$name.tar.gz"
