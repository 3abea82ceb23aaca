"""Every identifier a call from Python can draw, with Octave's message.

The expected messages are read from the help files' "Errors:" sections, with
the refusals only the Python host makes (voxbox._errors.HOST_MESSAGES), and
for the routines written in Python from their table (voxbox._errors).
tooManyOutputs cannot be drawn from Python: the binding always asks for
exactly the outputs it returns; nor can invalidNumberOfInputs: an argument
not given is Python's TypeError.
"""

import re

import numpy as np
import pytest

import voxbox
from conftest import ROOT
from huge import zeros_unbacked
from voxbox._errors import HOST_MESSAGES, PYTHON_MESSAGES, message_table

X = np.arange(25.0).reshape(5, 5)
V = np.full((6, 5, 4), 10.0)
A = [np.ones((3, 4)) for _ in range(9)]
S = 2j  # a complex scalar
SERIES = np.ones((12, 12, 6, 2))
# A finite value beyond double's range, where NumPy's long double has one.
BEYOND_DOUBLE = np.longdouble(np.finfo(np.float64).max) * 4 if np.finfo(np.longdouble).max > np.finfo(np.float64).max else None


def _with(items, index, value):
    items = list(items)
    items[index] = value
    return items


def _sparse_eye(n):
    return pytest.importorskip("scipy.sparse").eye(n, format="csc")


# (routine, identifier's reason, call, input number in the message or None)
CASES = [
    ("patchgather", "invalidX", lambda: voxbox.patchgather(X + 1j, [2, 2]), None),
    ("patchgather", "invalidX", lambda: voxbox.patchgather(np.ones((2, 2, 2, 2)), [1, 1, 1, 1]), None),
    ("patchgather", "invalidX", lambda: voxbox.patchgather("text", [1, 1]), None),
    ("patchgather", "invalidX", lambda: voxbox.patchgather(np.array([{}, {}], dtype=object), [1, 1]), None),
    ("patchgather", "invalidBlockSize", lambda: voxbox.patchgather(X, [2]), None),
    ("patchgather", "invalidBlockSize", lambda: voxbox.patchgather(X, [0.995, 2]), None),
    ("patchgather", "invalidBlockSize", lambda: voxbox.patchgather(X, [np.nan, 2]), None),
    ("patchgather", "invalidBlockSize", lambda: voxbox.patchgather(X, [2 + 0j, 2 + 1j]), None),
    ("patchgather", "invalidBlockSize", lambda: voxbox.patchgather(X, "ab"), None),
    ("patchgather", "invalidStepSize", lambda: voxbox.patchgather(X, [2, 2], [1, 0]), None),
    ("patchgather", "invalidStepSize", lambda: voxbox.patchgather(X, [2, 2], [1, 2, 3]), None),
    ("patchgather", "blockTooLarge", lambda: voxbox.patchgather(X, [6, 2]), None),
    ("patchscatter", "invalidB", lambda: voxbox.patchscatter(np.ones((2, 2, 2)), [2, 2], [1, 1]), None),
    ("patchscatter", "invalidB", lambda: voxbox.patchscatter(X * 1j, [2, 2], [1, 1]), None),
    ("patchscatter", "invalidOutputSize", lambda: voxbox.patchscatter(X, [5, S], [1, 1]), None),
    ("patchscatter", "invalidOutputSize", lambda: voxbox.patchscatter(X, [5, 0], [1, 1]), None),
    ("patchscatter", "invalidOutputDimensions", lambda: voxbox.patchscatter(X, [5], [1]), None),
    ("patchscatter", "invalidOutputDimensions", lambda: voxbox.patchscatter(X, [5, 5, 1, 1], [1, 1, 1, 1]), None),
    ("patchscatter", "invalidBlockSize", lambda: voxbox.patchscatter(X, [5, 5], [1, 1, 1]), None),
    ("patchscatter", "invalidStepSize", lambda: voxbox.patchscatter(X, [5, 5], [1, 1], [np.inf, 1]), None),
    ("patchscatter", "blockTooLarge", lambda: voxbox.patchscatter(X, [5, 5], [1, 6]), None),
    ("patchscatter", "tooFewElements", lambda: voxbox.patchscatter(X, [6, 6], [2, 2], [1, 1]), None),
    ("patchtally", "invalidOutputSize", lambda: voxbox.patchtally(np.ones((1, 1, 2)), [1, 1]), None),
    ("patchtally", "invalidOutputDimensions", lambda: voxbox.patchtally(np.ones((2, 2)), [1, 1]), None),
    ("patchtally", "invalidBlockSize", lambda: voxbox.patchtally([5, 5], [1, -1]), None),
    ("patchtally", "invalidStepSize", lambda: voxbox.patchtally([5, 5], [1, 1], "ab"), None),
    ("patchtally", "blockTooLarge", lambda: voxbox.patchtally([5, 5, 5], [1, 1, 9]), None),
    ("windowsum", "invalidImage", lambda: voxbox.windowsum("text", 1, 1), None),
    ("windowsum", "invalidImage", lambda: voxbox.windowsum(np.array([None]), 1, 1), None),
    ("windowsum", "tooManyDimensions", lambda: voxbox.windowsum(np.ones((2, 2, 2)), 1, 1), None),
    ("windowsum", "sparseImage", lambda: voxbox.windowsum(_sparse_eye(4), 1, 1), None),
    ("windowsum", "radiusNotScalar", lambda: voxbox.windowsum(X, [1, 2], 1), None),
    ("windowsum", "radiusNotScalar", lambda: voxbox.windowsum(X, _sparse_eye(1), 1), None),
    ("windowsum", "radiusNotScalar", lambda: voxbox.windowsum(X, 1, S), None),
    ("windowsum", "radiusNotScalar", lambda: voxbox.windowsum(X, 1, "a"), None),
    ("windowsum", "radiusNotScalar", lambda: voxbox.windowsum(X, np.empty(0), 1), None),
    ("windowsum", "invalidRadius", lambda: voxbox.windowsum(X, np.nan, 1), None),
    ("windowsum", "invalidRadius", lambda: voxbox.windowsum(X, 1, -1), None),
    ("windowsum", "invalidRadius", lambda: voxbox.windowsum(X, 2.0 ** 64, 1), None),
    ("eigpairfield", "invalidInput", lambda: voxbox.eigpairfield(*_with(A, 2, A[2] * 1j), cap=5, tolerance=0), 3),
    ("eigpairfield", "invalidInput", lambda: voxbox.eigpairfield(*A, "sx", A[0], A[0], 5, 0), 10),
    ("eigpairfield", "tooFewElements", lambda: voxbox.eigpairfield(*_with(A, 4, np.ones(11)), cap=5, tolerance=0), 5),
    ("eigpairfield", "tooFewElements", lambda: voxbox.eigpairfield(*A, A[0], A[0], np.ones(3), 5, 0), 12),
    ("eigpairfield", "capNotScalar", lambda: voxbox.eigpairfield(*A, cap=[5, 5], tolerance=0), None),
    ("eigpairfield", "invalidCap", lambda: voxbox.eigpairfield(*A, cap=-1, tolerance=0), None),
    ("eigpairfield", "invalidCap", lambda: voxbox.eigpairfield(*A, cap=np.inf, tolerance=0), None),
    ("eigpairfield", "toleranceNotScalar", lambda: voxbox.eigpairfield(*A, cap=5, tolerance="x"), None),
    # The thread count of every call that takes one (test_thread_count.py draws the other values).
    ("patchgather", "invalidThreads", lambda: voxbox.patchgather(X, [2, 2], threads=0), None),
    ("patchscatter", "invalidThreads", lambda: voxbox.patchscatter(X, [5, 5], [1, 1], threads=1.0), None),
    ("eigpairfield", "invalidThreads", lambda: voxbox.eigpairfield(*A, cap=5, tolerance=0, threads=True), None),
]
for name, call in (("voldenoise", lambda v=V, **k: voxbox.voldenoise(v, **{"sigma": 5.0, **k})),
                   ("voldenoise_local", lambda v=V, **k: voxbox.voldenoise_local(v, **k))):
    CASES += [
        (name, "invalidVolume", lambda c=call: c(V + 1j), None),
        (name, "invalidVolume", lambda c=call: c("volume"), None),
        (name, "tooManyDimensions", lambda c=call: c(np.ones((2, 2, 2, 2))), None),
        (name, "volumeTooLarge", lambda c=call: c(zeros_unbacked((2 ** 31,))), None),
        (name, "extentTooLarge", lambda c=call: c(zeros_unbacked((1, 2 ** 31 - 1000))), None),
        (name, "invalidSearchRadius", lambda c=call: c(search_radius=-1), None),
        (name, "invalidSearchRadius", lambda c=call: c(search_radius=[1, 2]), None),
        (name, "invalidBlockSize", lambda c=call: c(block_radius=np.nan), None),
        (name, "blockTooLarge", lambda c=call: c(block_radius=60), None),
        (name, "invalidRicianSwitch", lambda c=call: c(rician=np.nan), None),
        (name, "maskMismatch", lambda c=call: c(mask=np.ones((8, 8, 8))), None),
        (name, "maskMismatch", lambda c=call: c(mask=np.ones(V.shape[:2])), None),
        (name, "invalidThreads", lambda c=call: c(threads=1025), None),
    ]
def _grouped(v=V, **k):
    return voxbox.voldenoise_grouped(v, **{"sigma": 5.0, **k})


CASES += [
    ("voldenoise_grouped", "invalidVolume", lambda: _grouped(V + 1j), None),
    ("voldenoise_grouped", "invalidVolume", lambda: _grouped("volume"), None),
    ("voldenoise_grouped", "tooManyDimensions", lambda: _grouped(np.ones((2, 2, 2, 2))), None),
    ("voldenoise_grouped", "volumeTooLarge", lambda: _grouped(zeros_unbacked((2 ** 31,))), None),
    ("voldenoise_grouped", "extentTooLarge", lambda: _grouped(zeros_unbacked((1, 2 ** 31 - 1000))), None),
    ("voldenoise_grouped", "invalidNoiseLevel", lambda: _grouped(sigma=0.0), None),
    ("voldenoise_grouped", "invalidNoiseLevel", lambda: _grouped(sigma=1e101), None),
    ("voldenoise_grouped", "invalidNoiseLevel", lambda: _grouped(sigma=True), None),
    ("voldenoise_grouped", "invalidRicianSwitch", lambda: _grouped(rician=1), None),
    ("voldenoise_grouped", "invalidPilot", lambda: _grouped(pilot=V[:, :, :-1]), None),
    ("voldenoise_grouped", "invalidPilot", lambda: _grouped(pilot=V + 1j), None),
    ("voldenoise_grouped", "pilotNotFinite", lambda: _grouped(pilot=np.where(V > 0, np.nan, V)), None),
    ("voldenoise_grouped", "invalidBlockSize", lambda: _grouped(block_size=0), None),
    ("voldenoise_grouped", "invalidBlockSize", lambda: _grouped(block_size=33), None),
    ("voldenoise_grouped", "invalidStep", lambda: _grouped(block_size=2, step=3), None),
    ("voldenoise_grouped", "invalidStep", lambda: _grouped(step=np.inf), None),
    ("voldenoise_grouped", "invalidSearchRadius", lambda: _grouped(search_radius=-1), None),
    ("voldenoise_grouped", "invalidGroupSize", lambda: _grouped(group_size=65), None),
    ("voldenoise_grouped", "invalidGroupSize", lambda: _grouped(group_size=[4, 4]), None),
    ("voldenoise_grouped", "maskMismatch", lambda: _grouped(mask=np.ones((8, 8, 8))), None),
    ("voldenoise_grouped", "invalidThreads", lambda: _grouped(threads=0), None),
]
CASES += [
    ("voldenoise", "invalidNoiseLevel", lambda: voxbox.voldenoise(V, 3, 1, 0.0), None),
    ("voldenoise", "invalidNoiseLevel", lambda: voxbox.voldenoise(V, 3, 1, -np.inf), None),
    ("voldenoise_local", "noiseMapNeedsRician", lambda: voxbox.voldenoise_local(V, 3, 1, False, noise_map=True), None),
    # Sizes whose element count overflows, and sizes NumPy cannot allocate.
    ("patchgather", "outOfMemory", lambda: voxbox.patchgather(zeros_unbacked((2 ** 32,)), [2 ** 31, 1]), None),
    ("patchgather", "outOfMemory", lambda: voxbox.patchgather(zeros_unbacked((2 ** 31,)), [2 ** 30, 1]), None),
    ("patchscatter", "outOfMemory",
     lambda: voxbox.patchscatter(np.ones(4), [2 ** 40, 2 ** 40], [1, 1], [2 ** 40 - 1, 2 ** 40 - 1]), None),
    ("patchtally", "outOfMemory", lambda: voxbox.patchtally([2 ** 40, 2 ** 40], [1, 1]), None),
    ("patchtally", "outOfMemory", lambda: voxbox.patchtally([2 ** 30, 2 ** 30], [1, 1]), None),
    # No room for the float64 copy of the argument.
    ("windowsum", "outOfMemory", lambda: voxbox.windowsum(np.broadcast_to(1.0, (2 ** 20, 2 ** 20)), 1, 1), None),
    ("voldenoise_local", "outOfMemory",
     lambda: voxbox.voldenoise_local(np.broadcast_to(np.float32(1), (2 ** 14,) * 3), 1, 1), None),
]
# Python's own rule: a bool is not a number, nor a number a switch; refused with the argument's
# identifier, in the order of the checks.
CASES += [
    ("patchgather", "invalidBlockSize", lambda: voxbox.patchgather(X, True), None),
    ("patchgather", "invalidBlockSize", lambda: voxbox.patchgather(X, [True, 2]), None),
    ("patchgather", "invalidStepSize", lambda: voxbox.patchgather(X, [2, 2], np.ones(2, bool)), None),
    ("patchscatter", "invalidOutputSize", lambda: voxbox.patchscatter(X, (5, np.True_), [1, 1]), None),
    ("patchscatter", "invalidBlockSize", lambda: voxbox.patchscatter(X, [5, 5], [True, True]), None),
    ("patchtally", "invalidStepSize", lambda: voxbox.patchtally([5, 5], [1, 1], [[True], [1]]), None),
    ("windowsum", "radiusNotScalar", lambda: voxbox.windowsum(X, True, 1), None),
    ("windowsum", "radiusNotScalar", lambda: voxbox.windowsum(X, 1, np.array(False)), None),
    ("eigpairfield", "capNotScalar", lambda: voxbox.eigpairfield(*A, cap=True, tolerance=0), None),
    ("eigpairfield", "toleranceNotScalar", lambda: voxbox.eigpairfield(*A, cap=5, tolerance=False), None),
    ("voldenoise", "invalidSearchRadius", lambda: voxbox.voldenoise(V, True, 1, 5.0), None),
    ("voldenoise", "invalidBlockSize", lambda: voxbox.voldenoise(V, 3, np.True_, 5.0), None),
    ("voldenoise", "invalidNoiseLevel", lambda: voxbox.voldenoise(V, 3, 1, True), None),
    ("voldenoise", "invalidRicianSwitch", lambda: voxbox.voldenoise(V, 3, 1, 5.0, 1), None),
    ("voldenoise", "invalidRicianSwitch", lambda: voxbox.voldenoise(V, 3, 1, 5.0, 1, mask=V > 0), None),
    ("voldenoise", "invalidSearchRadius", lambda: voxbox.voldenoise(V, -1, 1, True, 5.0), None),  # in order
    ("voldenoise_local", "invalidRicianSwitch", lambda: voxbox.voldenoise_local(V, 3, 1, 5.0), None),
    ("voldenoise_local", "invalidRicianSwitch", lambda: voxbox.voldenoise_local(V, 3, 1, "yes"), None),
    ("voldenoise_local", "invalidRicianSwitch", lambda: voxbox.voldenoise_local(V, 3, 1, [True]), None),
    ("voldenoise_local", "invalidRicianSwitch", lambda: voxbox.voldenoise_local(V, 3, 1, np.ones(2, bool)), None),
    ("voldenoise_local", "invalidVolume", lambda: voxbox.voldenoise_local("V", 3, 1, 5.0), None),  # in order
    ("estimate_noise", "invalidRicianSwitch", lambda: voxbox.estimate_noise(np.ones((10, 10)), 1), None),
    ("estimate_noise", "invalidRicianSwitch", lambda: voxbox.estimate_noise(np.ones((10, 10)), 10 ** 30), None),
    ("denoise_series", "invalidAxis", lambda: voxbox.denoise_series(SERIES, axis=True), None),
    ("denoise_series", "invalidThreads", lambda: voxbox.denoise_series(SERIES, threads=True), None),
    ("voldenoise_local", "invalidRicianSwitch", lambda: voxbox.denoise_series(SERIES, rician=1), None),
    ("voldenoise", "invalidNoiseLevel", lambda: voxbox.denoise_series(SERIES, "blockwise", sigma=[True, 2.0]), None),
]
# The routines written in Python.
CASES += [
    ("estimate_noise", "invalidVolume", lambda: voxbox.estimate_noise(np.ones((8, 8, 8), complex)), None),
    ("estimate_noise", "invalidVolume", lambda: voxbox.estimate_noise(np.array([["a"] * 8] * 8)), None),
    ("estimate_noise", "invalidVolume", lambda: voxbox.estimate_noise(np.empty((8, 8), object)), None),
    ("estimate_noise", "invalidVolume", lambda: voxbox.estimate_noise(np.ones((0, 8, 8))), None),
    ("estimate_noise", "invalidVolume", lambda: voxbox.estimate_noise(np.ones(64)), None),
    ("estimate_noise", "invalidVolume", lambda: voxbox.estimate_noise(np.ones((8, 8, 8, 2))), None),
    ("estimate_noise", "tooSmall", lambda: voxbox.estimate_noise(np.ones((64, 8, 8))), None),
    ("estimate_noise", "nonFinite", lambda: voxbox.estimate_noise(np.where(np.eye(10, dtype=bool), np.nan, 1.0)), None),
    ("estimate_noise", "nonFinite", lambda: voxbox.estimate_noise(np.full((10, 10), np.inf)), None),
    pytest.param("estimate_noise", "outOfRange", lambda: voxbox.estimate_noise(np.full((10, 10), BEYOND_DOUBLE)), None,
                 marks=pytest.mark.skipif(BEYOND_DOUBLE is None, reason="long double is double here")),
    ("estimate_noise", "invalidRicianSwitch", lambda: voxbox.estimate_noise(np.ones((10, 10)), "yes"), None),
    ("estimate_noise", "invalidRicianSwitch", lambda: voxbox.estimate_noise(np.ones((10, 10)), np.nan), None),
    ("estimate_noise", "invalidVolume", lambda: voxbox.estimate_noise("text", 5.0), None),  # in order
    ("estimate_noise", "negativeMagnitude", lambda: voxbox.estimate_noise(-np.ones((10, 10)), True), None),
    ("estimate_noise", "outOfMemory",
     lambda: voxbox.estimate_noise(np.broadcast_to(np.float32(1), (2 ** 14,) * 3)), None),
    ("denoise_series", "invalidSeries", lambda: voxbox.denoise_series(SERIES[..., 0]), None),
    ("denoise_series", "invalidSeries", lambda: voxbox.denoise_series(SERIES + 1j), None),
    ("denoise_series", "invalidSeries", lambda: voxbox.denoise_series([[1.0, 2.0], [3.0]]), None),
    ("denoise_series", "invalidMethod", lambda: voxbox.denoise_series(SERIES, "median"), None),
    ("denoise_series", "invalidMethod", lambda: voxbox.denoise_series(SERIES, np.array(["local"])), None),
    ("denoise_series", "inapplicableArgument", lambda: voxbox.denoise_series(SERIES, "grouped", -1, 5), None),
    ("denoise_series", "inapplicableArgument", lambda: voxbox.denoise_series(SERIES, "grouped", block_radius=1), None),
    ("denoise_series", "invalidAxis", lambda: voxbox.denoise_series(SERIES, axis=4), None),
    ("denoise_series", "invalidNoiseLevel", lambda: voxbox.denoise_series(SERIES, sigma=3.0), None),
    ("denoise_series", "invalidNoiseLevel", lambda: voxbox.denoise_series(SERIES, "blockwise"), None),
    ("denoise_series", "invalidNoiseLevel", lambda: voxbox.denoise_series(SERIES, "blockwise", sigma=[1.0, 2.0, 3.0]), None),
    ("denoise_series", "invalidNoiseLevel", lambda: voxbox.denoise_series(SERIES, "blockwise", sigma=[1.0, [2.0], 3.0]), None),
    ("denoise_series", "invalidNoiseLevel", lambda: voxbox.denoise_series(SERIES, "grouped", sigma=[1.0, 2.0, 3.0]), None),
    ("denoise_series", "invalidThreads", lambda: voxbox.denoise_series(SERIES, threads=0), None),
    ("denoise_series", "invalidOutput", lambda: voxbox.denoise_series(SERIES, out=np.empty(SERIES.shape, np.float32)), None),
    ("denoise_series", "outOfMemory",
     lambda: voxbox.denoise_series(np.broadcast_to(np.float32(1), (2 ** 12,) * 4)), None),
]


def help_errors(routine):
    """identifier -> message of the help file's Errors: section."""
    text = (ROOT / "hosts" / "octave" / f"{routine}.m").read_text()
    section = text.split("Errors:")[1]
    return dict(re.findall(rf"^%\s+({routine}:\w+)\s+(.+?)\s*$", section, re.M))


def documented_errors(routine):
    """identifier -> message: of the help file and the Python host's own, or for a routine
    written in Python of its table."""
    if routine in PYTHON_MESSAGES:
        return {f"{routine}:{reason}": message for reason, message in message_table(routine)}
    return {**help_errors(routine), **{f"{routine}:{reason}": m for reason, m in HOST_MESSAGES.get(routine, ())}}


ROUTINES = [name for name in voxbox.__all__ if not isinstance(getattr(voxbox, name), type)]
# Output and argument counts are the host's; a stopped call raises KeyboardInterrupt here
# (test_interrupt.py); the chunked calls' own refusals are drawn in test_dask.py.
UNREACHABLE = (":tooManyOutputs", ":invalidNumberOfInputs", ":interrupted", ":unknownChunkSizes", ":haloTooLarge")


def _values(case):
    return case.values if hasattr(case, "values") else case


@pytest.mark.parametrize("routine, reason, call, number", CASES,
                         ids=[f"{_values(c)[0]}:{_values(c)[1]}-{k}" for k, c in enumerate(CASES)])
def test_refused_with_identifier_and_message(routine, reason, call, number):
    with pytest.raises(voxbox.VoxboxError) as caught:
        call()
    e = caught.value
    assert e.identifier == f"{routine}:{reason}"
    message = documented_errors(routine)[e.identifier]
    if number is not None:
        message = re.sub(r"\bK\b", str(number), message)
    assert (e.message, str(e)) == (message, f"{routine}: {message}")
    assert isinstance(e, ValueError)
    assert isinstance(e, MemoryError) == (reason == "outOfMemory")


def _reachable(routine):
    return {i for i in documented_errors(routine) if not i.endswith(UNREACHABLE)}


@pytest.mark.parametrize("routine", ROUTINES)
def test_every_documented_identifier_is_drawn(routine):
    drawn = {f"{r}:{why}" for r, why, _, _ in map(_values, CASES) if r == routine} | set(MEMORY_CASES)
    assert _reachable(routine) <= drawn


@pytest.mark.parametrize("routine", [r for r in ROUTINES if r not in PYTHON_MESSAGES])
def test_table_is_the_help_files_with_the_python_hosts_own(routine):
    # The table the error page shows: the library's refusals in the order of the help file,
    # and this host's own after the routine's checks, before outOfMemory and interrupted.
    table = [reason for reason, _ in message_table(routine)]
    library = [identifier.partition(":")[2] for identifier in help_errors(routine)]
    at = library.index("outOfMemory")
    assert table == library[:at] + [reason for reason, _ in HOST_MESSAGES.get(routine, ())] + library[at:]


@pytest.mark.parametrize("routine", ROUTINES)
def test_docstring_names_the_identifiers_of_the_table(routine):
    named = set(re.findall(rf"``({routine}:\w+)``", getattr(voxbox, routine).__doc__))
    table = {f"{routine}:{reason}" for reason, _ in message_table(routine)}
    assert named <= table and _reachable(routine) & table <= named


# A required argument not given, or given as None, is Python's TypeError naming it.
MISSING = [
    ("patchgather", "block_size", lambda: voxbox.patchgather(X, None)),
    ("patchscatter", "block_size", lambda: voxbox.patchscatter(X, [5, 5], None)),
    ("patchtally", "output_size", lambda: voxbox.patchtally(None, [1, 1])),
    ("windowsum", "horizontal_radius", lambda: voxbox.windowsum(X, 1, None)),
    ("eigpairfield", "cap", lambda: voxbox.eigpairfield(*A, tolerance=1e-6)),
    ("eigpairfield", "tolerance", lambda: voxbox.eigpairfield(*A, cap=3)),
    ("eigpairfield", "a22", lambda: voxbox.eigpairfield(*_with(A, 4, None), cap=3, tolerance=0)),
    ("voldenoise", "sigma", lambda: voxbox.voldenoise(V, 3, 1)),
    ("voldenoise", "sigma", lambda: voxbox.voldenoise(V, 3, 1, None, True, mask=V > 0)),
    ("voldenoise", "volume", lambda: voxbox.voldenoise(None, sigma=1.0)),
    ("voldenoise_local", "block_radius", lambda: voxbox.voldenoise_local(V, 3, None)),
    ("voldenoise_local", "rician", lambda: voxbox.voldenoise_local(V, rician=None)),
    ("estimate_noise", "volume", lambda: voxbox.estimate_noise(None)),
    ("denoise_series", "series", lambda: voxbox.denoise_series(None)),
]


@pytest.mark.parametrize("routine, name, call", MISSING, ids=[f"{r}-{n}" for r, n, _ in MISSING])
def test_missing_argument_is_a_type_error_naming_it(routine, name, call):
    with pytest.raises(TypeError) as caught:
        call()
    assert not isinstance(caught.value, voxbox.VoxboxError)
    assert str(caught.value) == f"{routine}() missing required argument: '{name}'"


# Memory the library cannot have mid-call (std::bad_alloc): a child process
# with its address space capped just above its use plus the result and some
# slack, so the result is created and the routine's work memory is not.
# identifier (and what the case tells apart) -> (input, call on x, result bytes)
MEMORY_CASES = {
    # The mask's work arrays in the Python layer.
    "voldenoise:outOfMemory (mask)": ("np.ones((256, 256, 64), order='F')",
                                       "voxbox.voldenoise(x, 1, 1, 1.0, mask=x)", 0),
    "windowsum:outOfMemory": ("np.zeros((2_000_000, 4), order='F')", "voxbox.windowsum(x, 0, 1)", 64e6),
    "eigpairfield:outOfMemory": ("[np.ones((1000, 1000), order='F')] * 9",
                                 "voxbox.eigpairfield(*x, cap=1, tolerance=0)", 0),
    "voldenoise:outOfMemory": ("np.ones((256, 256, 64), order='F')", "voxbox.voldenoise(x, 1, 1, 1.0)", 32e6),
    "voldenoise_local:outOfMemory": ("np.ones((256, 256, 64), order='F')", "voxbox.voldenoise_local(x, 1, 1)", 32e6),
    "voldenoise_grouped:outOfMemory": ("np.ones((256, 256, 64), order='F')",
                                       "voxbox.voldenoise_grouped(x, 1.0)", 32e6),
}


@pytest.mark.parametrize("identifier", sorted(MEMORY_CASES))
def test_allocation_failure_in_the_call(identifier):
    import subprocess
    import sys

    with open("/proc/self/maps") as maps:
        if "libasan" in maps.read():
            pytest.skip("an address-space cap does not work under AddressSanitizer")
    setup, call, result_bytes = MEMORY_CASES[identifier]
    code = f"""
import resource, numpy as np, voxbox
x = {setup}
pages = int(open('/proc/self/statm').read().split()[0])
cap = pages * resource.getpagesize() + int({result_bytes}) + 16 * 2 ** 20
resource.setrlimit(resource.RLIMIT_AS, (cap, resource.RLIM_INFINITY))
try:
    {call}
    print('no error')
except voxbox.VoxboxMemoryError as e:
    print(e.identifier)
"""
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300)
    assert run.stdout.strip() == identifier.split()[0], run.stderr


def _refusal(reason):
    """The error a real call raises: refused by its checks, or out of memory."""
    calls = {"invalidImage": lambda: voxbox.windowsum("text", 1, 1),
             "outOfMemory": lambda: voxbox.patchtally([2 ** 40, 2 ** 40], [1, 1])}
    with pytest.raises(voxbox.VoxboxError) as caught:
        calls[reason]()
    return caught.value


def _fields(e):
    return type(e), e.identifier, e.routine, e.reason, e.message, str(e), e.args


@pytest.mark.parametrize("reason", ["invalidImage", "outOfMemory"])
def test_errors_survive_pickling_and_copying(reason):
    import copy
    import pickle

    e = _refusal(reason)
    e.__notes__ = ["from a worker"]  # as add_note (Python 3.11 and later) keeps it
    for twin in (pickle.loads(pickle.dumps(e)), copy.copy(e), copy.deepcopy(e)):
        assert _fields(twin) == _fields(e) and twin.__notes__ == ["from a worker"]


def _refused_windowsum():
    return voxbox.windowsum("text", 1, 1)


def test_errors_cross_a_process_pool():
    from concurrent.futures import ProcessPoolExecutor

    with ProcessPoolExecutor(1) as pool, pytest.raises(voxbox.VoxboxError) as caught:
        pool.submit(_refused_windowsum).result(timeout=120)
    assert caught.value.identifier == "windowsum:invalidImage"


@pytest.mark.slow
def test_identifier_arrives_from_a_dask_worker():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        with pytest.raises(voxbox.VoxboxError) as caught:
            client.submit(_refused_windowsum).result(timeout=120)
    assert _fields(caught.value) == _fields(_refusal("invalidImage"))
