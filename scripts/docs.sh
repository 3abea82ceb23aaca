#!/usr/bin/env bash
# The documentation site: bash scripts/docs.sh [--check]
# Installs what it needs (scripts/install.sh --docs: the T1 head for the
# gallery, Chromium and its driver), installs voxbox with the nifti and dask
# extras and the docs dependency group into build/venv-docs
# (scripts/install_python.sh; VOXBOX_WHEEL installs a built wheel instead of
# building this tree), and builds the site
# into build/docs/html with every warning an error. Nothing is fetched from the
# web: the intersphinx inventories are files of docs/_intersphinx/ (update.py
# there remakes them). --check then tests the
# browser check on a made-up site (tests/docs/test_check_site.py) and opens
# every page in headless Chromium (tests/docs/check_site.py), which ends with
# `N passed, M failed`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
check=0
for arg in "$@"; do
  case $arg in
    --check) check=1 ;;
    *) echo "usage: scripts/docs.sh [--check]" >&2; exit 2 ;;
  esac
done

bash scripts/install.sh --docs
venv=build/venv-docs
bash scripts/install_python.sh "$venv" nifti,dask docs
# A fresh build every time, so that every page's warnings are seen (the
# gallery keeps its own record and reruns only changed examples). -j2 at most:
# the machines have two cores.
rm -rf build/docs/html build/docs/doctrees
MPLBACKEND=Agg "$venv/bin/python" -m sphinx -W --keep-going -j 2 -q -b html \
  -d build/docs/doctrees docs build/docs/html
echo "docs: build/docs/html/index.html"
if ((check)); then
  # First that the check itself finds the faults it looks for (a small made-up site), then the site.
  "$venv/bin/python" -m pytest -q -p no:cacheprovider tests/docs
  "$venv/bin/python" tests/docs/check_site.py build/docs/html
fi
