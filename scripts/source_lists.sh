#!/usr/bin/env bash
# Prints the set() lists of cmake/sources.cmake, one line per list: NAME item ...
# The one source list of the build, for the scripts that need it in the shell.
set -euo pipefail
sed 's/#.*//' "$(dirname "$0")/../cmake/sources.cmake" | tr -s ' \t\n' ' ' |
  grep -oE 'set\([^)]*\)' | sed -E 's/^set\( *//; s/ *\)$//'
