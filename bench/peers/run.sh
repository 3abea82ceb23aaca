#!/usr/bin/env bash
# Our routines in Octave side by side with NumPy, SciPy, OpenCV, scikit-image,
# scikit-learn and Octave's own functions, and with the limits (a copy of the
# same bytes, the MEX floor). Usage: see README.md in this folder.
#   bench/peers/run.sh BUILD/toolbox [--quick] [--only ROUTINE,...] [--thp]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
python=/usr/bin/python3
command -v octave-cli >/dev/null || { echo "run.sh: octave-cli not found (apt-get install octave)" >&2; exit 2; }
command -v mkoctfile >/dev/null || echo "run.sh: mkoctfile not found (liboctave-dev): no MEX floor rows" >&2
"$python" -c "import numpy, scipy, skimage, cv2, sklearn" 2>/dev/null || {
  echo "run.sh: $python lacks numpy, scipy, skimage, cv2 or sklearn (bash scripts/install.sh --bench)" >&2
  exit 2
}
PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1 exec "$python" -m peerbench "$@"
