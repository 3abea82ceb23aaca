#!/usr/bin/env bash
# The Octave package's round trip: installs TARBALL (scripts/package.sh) into a
# temporary prefix, loads it and runs every routine's in-file tests against
# the installed modules, never the build tree. Prints one line "PASS ..." or
# "FAIL ..." for the install and for each routine; exit status 1 on a failure.
#   bash tests/package/round_trip.sh build/voxbox-<version>.tar.gz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tarball=$(realpath "$1")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
routines=$(bash "$root/scripts/source_lists.sh" | awk '$1 == "VOXBOX_ROUTINES" { $1 = ""; print }')
names=$(printf "'%s', " $routines)

cd "$prefix"   # neither the sources nor a build tree on the path
octave-cli --norc --quiet --no-window-system --eval "
  addpath ('$here', '$root/tests/octave');
  load_installed_package ('$tarball', '$prefix');
  run_in_file_tests (${names%, });"
