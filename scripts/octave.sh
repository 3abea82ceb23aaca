#!/usr/bin/env bash
# Starts GNU Octave without its GUI, arguments passed through, with the
# toolbox on the path: build/toolbox when it has been built, else the
# installed voxbox package.
#   bash scripts/octave.sh                       # a session
#   bash scripts/octave.sh --eval "help windowsum"
# Octave gives every large array fresh memory from the system, and faulting
# it in 4 KiB pages is often slower than the routine itself; with glibc 2.35
# or later, malloc is asked for huge pages instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

glibc=$(getconf GNU_LIBC_VERSION 2>/dev/null | awk '{ print $2 }' || true)
if [[ -n "$glibc" ]] && [[ $(printf '%s\n' 2.35 "$glibc" | sort -V | head -n 1) == 2.35 ]] &&
   [[ "${GLIBC_TUNABLES:-}" != *glibc.malloc.hugetlb* ]]; then
  export GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1
fi

# With a display, octave --no-gui shows figures in windows; octave-cli otherwise.
octave=(octave-cli)
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && command -v octave >/dev/null; then
  octave=(octave --no-gui)
fi

if compgen -G "$root/build/toolbox/*.mex" >/dev/null; then
  exec "${octave[@]}" --path "$root/build/toolbox" "$@"
fi
# The installed package's folders (pkg load adds the same two).
mapfile -t dirs < <(octave-cli --norc --quiet --no-window-system --eval "
  p = pkg ('list', 'voxbox');
  if (! isempty (p))
    printf ('%s\n%s\n', p{1}.dir, fullfile (p{1}.archprefix, [__octave_config_info__('canonical_host_type') ...
            '-' __octave_config_info__('api_version')]));
  end")
if ((${#dirs[@]} == 0)); then
  echo "octave.sh: neither build/toolbox nor an installed voxbox package; run scripts/build.sh build" >&2
  exit 1
fi
exec "${octave[@]}" --path "${dirs[0]}" --path "${dirs[1]}" "$@"
