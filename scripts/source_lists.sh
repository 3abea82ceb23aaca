#!/usr/bin/env bash
# Prints the set() lists of a list file of the build (default
# cmake/sources.cmake; cmake/flags.cmake holds the flags), one line per list:
# NAME item ...  For the scripts that need them in the shell.
set -euo pipefail
sed 's/#.*//' "${1:-$(dirname "$0")/../cmake/sources.cmake}" | tr -s ' \t\n' ' ' |
  grep -oE 'set\([^)]*\)' | sed -E 's/^set\( *//; s/ *\)$//'
