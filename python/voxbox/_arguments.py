"""Python values as the argument checks see them.

Every routine's checks read a description of each argument as GNU Octave
would hold it: element class, complexity, sparsity, extents and data. A real
numeric value (any NumPy real dtype, bool, Python numbers and sequences) is
used as a Fortran-ordered float64 array, converted once when it is not one
already; a complex one by its real part, marked complex so that the checks
refuse it where Octave does; text is described as char and anything else
(object arrays, dicts, ...) as a class the checks refuse.

Python is stricter than Octave about two things (:func:`python_values`): a
required argument given as None is a TypeError naming it, and a bool is not a
number nor a number a switch.
"""

from __future__ import annotations

from typing import Any, Optional, Sequence, Tuple

import numpy as np

from ._errors import MOST_THREADS, table_error

# (class, complex, sparse, extents, data): the form the extension reads.
Description = Tuple[str, bool, bool, Tuple[int, ...], Optional[np.ndarray]]


def octave_extents(shape: Sequence[int]) -> Tuple[int, ...]:
    """Octave's extents for a NumPy shape.

    () is 1 x 1, (n,) is n x 1, and trailing extents of 1 beyond the second
    are dropped, as Octave drops them.
    """
    extents = list(shape) + [1] * (2 - len(shape))
    while len(extents) > 2 and extents[-1] == 1:
        extents.pop()
    return tuple(int(e) for e in extents)


def as_double(values: np.ndarray) -> np.ndarray:
    """values as an aligned Fortran-ordered float64 array, copied only when needed."""
    flags = values.flags
    if values.dtype == np.float64 and flags.f_contiguous and flags.aligned:
        return values
    return np.array(values, dtype=np.float64, order="F")


# What Python must give for each argument of a routine, in Octave's order: DATA any array,
# NUMBER numbers but no bool, SWITCH a bool; and whether the argument is required.
DATA, NUMBER, SWITCH = "data", "number", "switch"
_DENOISE_HEAD = (("volume", DATA, True), ("search_radius", NUMBER, True), ("block_radius", NUMBER, True))
ARGUMENTS = {
    "patchgather": (("x", DATA, True), ("block_size", NUMBER, True), ("step", NUMBER, False)),
    "patchscatter": (("patches", DATA, True), ("output_size", NUMBER, True), ("block_size", NUMBER, True),
                     ("step", NUMBER, False)),
    "patchtally": (("output_size", NUMBER, True), ("block_size", NUMBER, True), ("step", NUMBER, False)),
    "windowsum": (("image", DATA, True), ("vertical_radius", NUMBER, True),
                  ("horizontal_radius", NUMBER, True)),
    "eigpairfield": tuple((f"a{r}{c}", DATA, True) for r in "123" for c in "123")
    + tuple((name, DATA, False) for name in ("sx", "sy", "sz"))
    + (("cap", NUMBER, True), ("tolerance", NUMBER, True)),
    "voldenoise": _DENOISE_HEAD + (("sigma", NUMBER, True), ("rician", SWITCH, True)),
    "voldenoise_local": _DENOISE_HEAD + (("rician", SWITCH, True),),
    "voldenoise_grouped": (("volume", DATA, True), ("sigma", NUMBER, True), ("rician", SWITCH, True),
                           ("pilot", DATA, False))
    + tuple((name, NUMBER, False) for name in ("block_size", "step", "search_radius", "group_size")),
}


class _Refused:
    """Stands for an argument of the wrong Python type; described as a class every check refuses."""

    __slots__ = ()

    def __repr__(self) -> str:
        return "REFUSED"


REFUSED = _Refused()
_PLAIN_NUMBERS = (int, float)  # exact types: a bool is neither


def is_bool(value: Any) -> bool:
    """A Python or NumPy bool, or an array of bools: what a switch takes."""
    return isinstance(value, (bool, np.bool_)) or (isinstance(value, np.ndarray) and value.dtype == np.bool_)


def _holds_bool(value: Any) -> bool:
    if isinstance(value, (list, tuple)):
        return any(_holds_bool(v) for v in value)
    return is_bool(value)


def keyword_switch(routine: str, name: str, value: Any) -> bool:
    """A keyword-only switch of Python's own (noise_map=) as a bool: a Python or NumPy bool, else
    a TypeError naming it."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{routine}() {name} must be True or False")
    return bool(value)


def thread_count(routine: str, threads: Any) -> int:
    """The threads= keyword as the library's control takes it: 0 for None (the CPUs this process
    may run on), else a whole number (Python's or NumPy's, not a bool) from 1 to MOST_THREADS;
    anything else is refused with ``<routine>:invalidThreads``."""
    if threads is None:
        return 0
    if (not isinstance(threads, (int, np.integer)) or isinstance(threads, bool)
            or not 1 <= threads <= MOST_THREADS):
        raise table_error(routine, "invalidThreads")
    return int(threads)


def missing(routine: str, name: str) -> TypeError:
    """The error for a required argument not given (or given as None), as Python words it."""
    return TypeError(f"{routine}() missing required argument: '{name}'")


def python_values(routine: str, values: list) -> list:
    """The routine's arguments (a list in Octave's order) as its checks are to see them from
    Python; the list is changed in place and returned.

    A required argument given as None raises TypeError naming it, as Python does for one not
    given. A bool (or a sequence or array holding one) where a number is expected, and
    anything but a bool where a switch is, become REFUSED, which the checks refuse with that
    argument's own identifier and in their order. Octave's hosts, where a logical is a number
    and a number a switch, keep their rules.
    """
    for k, (name, kind, required) in enumerate(ARGUMENTS[routine]):
        value = values[k]
        if value is None:
            if required:
                raise missing(routine, name)
        elif kind is DATA:
            continue
        elif type(value) in _PLAIN_NUMBERS:  # the common case, at once
            if kind is SWITCH:
                values[k] = REFUSED
        elif (kind is SWITCH and not is_bool(value)) or (kind is NUMBER and _holds_bool(value)):
            values[k] = REFUSED
    return values


def _is_sparse(value: Any) -> bool:
    # Sparse matrices of SciPy, recognised without importing SciPy.
    return type(value).__module__.startswith("scipy.sparse") and hasattr(value, "tocsc")


def describe(value: Any) -> Description:
    """The description of one argument, converting real numeric data once."""
    if type(value) in (float, int, bool):  # the common scalar, without NumPy's inference
        try:
            return ("double", False, False, (1, 1), np.array(float(value)))
        except OverflowError:  # an int beyond every double: as NumPy sees it
            pass
    if value is REFUSED:
        return ("other", False, False, (1, 1), None)
    if isinstance(value, (str, bytes)):
        return ("char", False, False, (1, len(value)), None)
    if _is_sparse(value):
        kind = np.dtype(value.dtype).kind
        cls = "logical" if kind == "b" else "double"
        return (cls, kind == "c", True, octave_extents(value.shape), None)
    try:
        array = np.asarray(value)
    except (ValueError, TypeError):  # ragged sequences and the like
        return ("other", False, False, (1, 1), None)
    extents = octave_extents(array.shape)
    kind = array.dtype.kind
    if kind in "biuf":
        return ("double", False, False, extents, as_double(array))
    if kind == "c":
        return ("double", True, False, extents, as_double(array.real))
    if kind in "US":
        return ("char", False, False, extents, None)
    return ("other", False, False, extents, None)


def given(values: Sequence[Any]) -> list:
    """The leading arguments that were given (None marks one that was not).

    Octave's argument lists have no holes: a missing argument ends the list,
    so a call without a required argument reaches the routine's count check.
    """
    args = []
    for value in values:
        if value is None:
            break
        args.append(value)
    return args

