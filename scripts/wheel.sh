#!/usr/bin/env bash
# Builds voxbox's sdist and, from the sdist, its wheel into DIR (default dist/),
# as `python -m build` does for a release; prints the wheel's path.
#   scripts/wheel.sh [DIR]
# The build tools live in build/venv-tools (made with the machine's python3,
# or VOXBOX_PYTHON); the build requirements come from the index.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/dist}
bash "$root/scripts/python_tools.sh" >&2
rm -f "$out"/voxbox-*.whl "$out"/voxbox-*.tar.gz
"$root/build/venv-tools/bin/python" -m build --outdir "$out" "$root" >"$root/build/wheel.log" 2>&1 ||
  { cat "$root/build/wheel.log" >&2; exit 1; }
ls "$out"/voxbox-*.whl
