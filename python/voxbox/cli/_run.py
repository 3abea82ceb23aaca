"""A denoise run from start to end: the files checked, the work in memory or chunk by chunk,
the sidecars, the outputs put in place; and main, which turns every end into one line and an
exit status."""

from __future__ import annotations

import argparse
import logging
import os
import shlex
import signal
import sys
from typing import List, Optional

from .._errors import VoxboxError
from ._common import EXIT_BAD_INPUT, EXIT_INTERRUPTED, Refused, Terminated, is_zarr, one_line, routine
from ._memory import denoise_in_memory, output_images
from ._nifti import image_files, open_nifti
from ._options import is_chunked, maps, per_voxel_noise
from ._parser import options
from ._paths import Named, check_collisions, check_output
from ._progress import progress
from ._publish import Outputs
from ._sidecar import Sidecar, carried_fields, digests, record, sidecar_path


def _images(args: argparse.Namespace):
    """(role, path) of every image the run writes: OUT and the maps."""
    return [("OUT", args.output)] + maps(args)


def _check_files(args: argparse.Namespace, image) -> None:
    """Refuses, before any work, outputs that would replace a file the run reads (IN and its
    files, the mask's, their sidecars, however spelt), share a name, or may not be replaced."""
    reads = [Named(args.input, "the input")]
    if image is not None:  # a pair's other file, an Analyze .mat
        reads += [Named(f, "the input") for f in image_files(image)]
    reads.append(Named(sidecar_path(args.input), "the input's sidecar"))
    if args.mask is not None:
        reads += [Named(args.mask, "the mask")] + [Named(f, "the mask") for f in image_files(open_nifti(args.mask))]
        reads.append(Named(sidecar_path(args.mask), "the mask's sidecar"))
    writes = [Named(path, role) for role, path in _images(args)]
    if not args.no_sidecar:
        writes += [Named(sidecar_path(path), f"{role}'s sidecar") for role, path in _images(args)]
    check_collisions(reads, writes)
    for _, path in _images(args):
        check_output(args.input, path)


def _description(args: argparse.Namespace, role: str, run: dict) -> str:
    """What the sidecar says the file of role is."""
    model = "Rician" if args.rician else "Gaussian"
    if role == "OUT" and args.method == "grouped":
        return (f"Denoised by voxbox's voldenoise_grouped (groups of similar blocks filtered together, "
                f"refining voldenoise's result; {model} noise model)")
    if role == "OUT":
        strength = "adaptive strength" if args.method == "local" else "fixed strength"
        return f"Denoised with non-local means by voxbox's {routine(args)} ({strength}, {model} noise model)"
    if role == "--residual":
        return f"Residual: the input minus the denoised {os.path.basename(args.output)}"
    where = ", 0 outside the mask" if args.mask is not None else ""
    if per_voxel_noise(args):
        return ("Noise standard deviation per voxel, as voldenoise_local estimated and used it (Rician "
                f"noise model); 0 where no block left an estimate{where}")
    if args.method == "local":
        return ("Noise standard deviation estimated from the input for this map (estimate_noise, "
                f"Gaussian noise model): voldenoise_local needs none{where}")
    how = "estimated from the input (estimate_noise)" if run.get("sigma_estimated") else "given with --sigma"
    return f"Noise standard deviation {routine(args)} used, constant ({how}){where}"


def denoise(args: argparse.Namespace, command_line: str = "voxbox") -> str:
    """Denoises IN into OUT for checked options (see options); returns the summary line."""
    chunked = is_chunked(args)
    image = None if is_zarr(args.input) else open_nifti(args.input, series=True)
    _check_files(args, image)
    with Outputs() as outputs:
        sidecars = {} if args.no_sidecar else \
            {role: (path, Sidecar(path, outputs)) for role, path in _images(args)}
        if chunked:
            from ._chunked import denoise_chunked

            summary, run = denoise_chunked(args, outputs)
        else:
            images = output_images(args, image, outputs)
            with progress(routine(args), args.quiet) as bar:
                summary, run = denoise_in_memory(args, image, bar, images)
        if sidecars:
            carried, found = carried_fields(args.input), digests(args)
            for role, (path, sidecar) in sidecars.items():
                sidecar.write(record(args, run, path, _description(args, role, run), carried,
                                     command_line, found, old_keys=role == "OUT"))
        outputs.publish()
    return summary


def error_line(e: Exception) -> str:
    """What a refusal prints on stderr: one line, the routine's identifier after its message."""
    text = f"{e} ({e.identifier})" if isinstance(e, VoxboxError) else str(e)
    return one_line(f"voxbox: error: {text}")


def _terminate(signum, frame):
    raise Terminated(signum)


# SIGTERM (kill, a batch system's stop) and SIGHUP (the terminal closed) stop a run as Ctrl-C
# does: temporaries removed, no traceback. A signal ignored when the run began (nohup) stays so.
_STOPPING = [getattr(signal, name) for name in ("SIGTERM", "SIGHUP") if hasattr(signal, name)]


def _abandon_pending_writes() -> None:
    # A stopped chunked run leaves the Zarr library's pending writes to a temporary store that is
    # removed; asyncio would report each as it is collected ("Task was destroyed but it is
    # pending!"), after the run's own last line.
    logging.getLogger("asyncio").setLevel(logging.CRITICAL + 1)


def main(argv: Optional[List[str]] = None) -> int:
    argv = sys.argv[1:] if argv is None else argv
    previous = {s: signal.getsignal(s) for s in _STOPPING}
    for s, handler in previous.items():
        if handler != signal.SIG_IGN:
            signal.signal(s, _terminate)
    try:
        args = options(argv)
        try:
            import nibabel  # noqa: F401  (the run's modules import it where they read)
        except ImportError:
            raise Refused("reading images needs nibabel: pip install \"voxbox[nifti]\"") from None
        print(one_line(denoise(args, shlex.join(["voxbox", *argv]))))
        return 0
    except (Refused, VoxboxError) as e:
        print(error_line(e), file=sys.stderr)
        return EXIT_BAD_INPUT
    except Terminated as e:
        _abandon_pending_writes()
        print(f"\n{e.said}", file=sys.stderr)
        return e.status
    except KeyboardInterrupt:
        _abandon_pending_writes()
        print("\nvoxbox: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
    finally:
        for s, handler in previous.items():
            signal.signal(s, handler)
