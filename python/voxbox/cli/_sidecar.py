"""The JSON sidecars of a command line's outputs: how each was made, beside it.

An image's sidecar is its name without the suffix and with .json, as BIDS
names them (x.nii.gz, x.mgz and x.zarr all give x.json). It is a BIDS
derivative's sidecar: the fields of the input's own sidecar carried over
(the acquisition's, RepetitionTime, EchoTime...), then those voxbox sets:
Description, Sources (the input and the mask, relative to the sidecar's
folder), GeneratedBy (voxbox, its version and the command line),
VoxboxParameters (the routine, its parameters, the SHA-256 of the input and
the mask) and the date. The denoised output's sidecar also keeps the keys of
voxbox 0.2 (voxbox_version, routine, parameters, input, mask) for one more
release. Names and command lines that are not UTF-8 are recorded with their
undecodable bytes as \\xNN, so that the file is always valid JSON text.

A sidecar's temporary file is made before any work, so that a sidecar that
cannot be written is refused first; it is filled after the run and put in
place with the outputs (voxbox.cli._publish).
"""

from __future__ import annotations

import argparse
import datetime
import hashlib
import json
import os
import stat
import sys
from typing import List

from .. import __version__
from ._common import OUTPUT_SUFFIXES, ZARR_SUFFIX, Refused, parameters, reason, routine
from ._publish import Outputs

# The suffixes of the formats nibabel reads whose files BIDS names sidecars for.
_IMAGE_SUFFIXES = OUTPUT_SUFFIXES + (".img.gz", ".hdr.gz", ".img", ".hdr", ZARR_SUFFIX)


def sidecar_path(path: str) -> str:
    path = path.rstrip("/")
    for suffix in _IMAGE_SUFFIXES:
        if path.endswith(suffix):
            return path[: -len(suffix)] + ".json"
    return os.path.splitext(path)[0] + ".json"


def sha256(path: str):
    """The file's SHA-256 in hex; None for a folder (a Zarr array)."""
    if os.path.isdir(path):
        return None
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def text(name: str) -> str:
    """A name as valid text: the bytes of a name that is not UTF-8 (which Python holds as lone
    surrogates) shown as \\xNN."""
    try:
        raw = name.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError:  # surrogates that stand for no byte
        return name.encode("utf-8", "backslashreplace").decode()
    return raw.decode("utf-8", "backslashreplace")


def _no_constant(name: str):
    raise ValueError(f"{name} is not JSON")


def carried_fields(source: str) -> dict:
    """The fields of the input's own sidecar, to carry over; none when it has none. One that
    cannot be read is said on stderr and carries nothing: the run does not depend on it."""
    path = sidecar_path(source)
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            return {}
    except OSError:
        return {}
    try:
        with open(path, encoding="utf-8") as f:
            fields = json.load(f, parse_constant=_no_constant)
        if not isinstance(fields, dict):
            raise ValueError("not a JSON object")
    except (OSError, ValueError, RecursionError) as e:
        print(f"voxbox: note: {text(path)}: not read ({reason(e)}); its fields are not carried over",
              file=sys.stderr)
        return {}
    return fields


class Sidecar:
    """The sidecar of the image at `output`, its temporary made now; write() fills it."""

    def __init__(self, output: str, outputs: Outputs) -> None:
        self.path = sidecar_path(output)
        if os.path.lexists(self.path) and not stat.S_ISREG(os.lstat(self.path).st_mode):
            raise Refused(f"{self.path}: the sidecar's name is taken by something that is not a "
                          "regular file; not replaced (or give --no-sidecar)")
        self.temporary = outputs.temporary(self.path, ".json", sidecar=True)

    def write(self, record: dict) -> None:
        try:
            with open(self.temporary, "w", encoding="ascii") as f:
                json.dump(record, f, indent=2)  # ASCII: valid UTF-8 whatever the fields hold
                f.write("\n")
        except OSError as e:
            raise Refused(f"{self.path}: cannot write ({e.strerror or e})") from None


def _sources(args: argparse.Namespace, where: str) -> List[str]:
    """The input and the mask, by their names relative to the sidecar's folder."""
    folder = os.path.dirname(os.path.abspath(where))
    names = [args.input.rstrip("/")] + ([args.mask] if args.mask is not None else [])
    return [text(os.path.relpath(os.path.abspath(n), folder)) for n in names]


def record(args: argparse.Namespace, run: dict, output: str, description: str, carried: dict,
           command_line: str, digests: dict, old_keys: bool = False) -> dict:
    """What the sidecar of `output` says: the carried fields, then voxbox's (see digests for
    the SHA-256 of the input and the mask)."""
    ours = {
        "Description": description,
        "Sources": _sources(args, output),
        "GeneratedBy": [{"Name": "voxbox", "Version": __version__, "CommandLine": text(command_line)}],
        "VoxboxParameters": {"routine": routine(args), "method": args.method, **parameters(args),
                             "rician": args.rician, **run, "dtype": args.dtype, **digests},
    }
    if old_keys:
        ours.update(_old_record(args, run, digests))
    ours["date"] = (datetime.datetime.now(datetime.timezone.utc)
                    .isoformat(timespec="seconds").replace("+00:00", "Z"))
    return {**{k: v for k, v in carried.items() if k not in ours}, **ours}


def _old_record(args: argparse.Namespace, run: dict, digests: dict) -> dict:
    """voxbox 0.2's keys."""
    found = {"voxbox_version": __version__, "routine": routine(args),
             "parameters": {**parameters(args), "rician": args.rician, **run, "dtype": args.dtype},
             "input": {"name": text(os.path.basename(args.input.rstrip("/"))),
                       "sha256": digests["input_sha256"]}}
    if args.mask is not None:
        found["mask"] = {"name": text(os.path.basename(args.mask)), "sha256": digests["mask_sha256"]}
    return found


def digests(args: argparse.Namespace) -> dict:
    """The SHA-256 of the input (None for a Zarr folder) and of the mask."""
    found = {"input_sha256": sha256(args.input)}
    if args.mask is not None:
        found["mask_sha256"] = sha256(args.mask)
    return found
