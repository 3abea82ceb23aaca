#!/usr/bin/env bash
# The Octave package's round trip: installs TARBALL (scripts/package.sh) into a
# temporary prefix, loads it and runs every routine's in-file tests against
# the installed modules, never the build tree, and checks that Ctrl-C reaches
# them. Prints one line "PASS ..." or
# "FAIL ..." for the install and for each routine; exit status 1 on a failure.
#   bash tests/package/round_trip.sh [--with-make | --without-make] build/voxbox-<version>.tar.gz
# --without-make hides make, as on a machine with only octave and
# liboctave-dev installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
how="with make"
case "$1" in
  --with-make) shift ;;
  --without-make) how="without make"; shift ;;
esac
tarball=$(realpath "$1")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
routines=$(cmake -P "$root/cmake/print_lists.cmake" | sed -n 's/^VOXBOX_ROUTINES := //p')
names=$(printf "'%s', " $routines)

if [[ "$how" == "without make" ]]; then
  # Every program of PATH but make.
  mkdir "$prefix/bin"
  IFS=: read -ra dirs <<<"$PATH"
  for dir in "${dirs[@]}"; do
    for program in "$dir"/*; do
      name=${program##*/}
      [[ "$name" == make || "$name" == gmake || -e "$prefix/bin/$name" ]] || ln -s "$program" "$prefix/bin/$name"
    done
  done
  export PATH=$prefix/bin
fi

cd "$prefix"   # neither the sources nor a build tree on the path
octave-cli --norc --quiet --no-window-system --eval "
  addpath ('$here', '$root/tests/octave');
  load_installed_package ('$tarball', '$prefix', '$how');
  interrupt_installed ();
  run_in_file_tests (${names%, });"
