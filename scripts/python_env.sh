# Sourced by the scripts that make venvs and install into them from the
# Python package index.

# make_venv DIR: the venv DIR, made unless it is there, with the machine's
# python3 (not Debian's /usr/bin/python3, whose python3-* packages are its
# own) or the interpreter VOXBOX_PYTHON names.
make_venv() {
  [[ -x $1/bin/python ]] || "${VOXBOX_PYTHON:-python3}" -m venv "$1"
}

# pip_install VENV ARGUMENTS...: pip install --quiet into VENV, with pip's
# status. pip's notes about this machine's extra local package folders are
# noise here.
pip_install() {
  local venv=$1
  shift
  "$venv/bin/pip" install --quiet "$@" 2>&1 | { grep -v "^WARNING: Location 'file:" || true; }
  return "${PIPESTATUS[0]}"
}
