"""Every identifier a call from Python can draw, with Octave's message.

The expected messages are read from the help files' "Errors:" sections.
tooManyOutputs cannot be drawn from Python: the binding always asks for
exactly the outputs it returns.
"""

import re

import numpy as np
import pytest

import voxbox
from conftest import ROOT
from huge import zeros_unbacked

X = np.arange(25.0).reshape(5, 5)
V = np.full((6, 5, 4), 10.0)
A = [np.ones((3, 4)) for _ in range(9)]
S = 2j  # a complex scalar


def _with(items, index, value):
    items = list(items)
    items[index] = value
    return items


def _sparse_eye(n):
    return pytest.importorskip("scipy.sparse").eye(n, format="csc")


# (routine, identifier's reason, call, input number in the message or None)
CASES = [
    ("patchgather", "invalidNumberOfInputs", lambda: voxbox.patchgather(X, None), None),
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
    ("patchscatter", "invalidNumberOfInputs", lambda: voxbox.patchscatter(X, [5, 5], None), None),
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
    ("patchtally", "invalidNumberOfInputs", lambda: voxbox.patchtally([5, 5], None), None),
    ("patchtally", "invalidOutputSize", lambda: voxbox.patchtally(np.ones((1, 1, 2)), [1, 1]), None),
    ("patchtally", "invalidOutputDimensions", lambda: voxbox.patchtally(np.ones((2, 2)), [1, 1]), None),
    ("patchtally", "invalidBlockSize", lambda: voxbox.patchtally([5, 5], [1, -1]), None),
    ("patchtally", "invalidStepSize", lambda: voxbox.patchtally([5, 5], [1, 1], "ab"), None),
    ("patchtally", "blockTooLarge", lambda: voxbox.patchtally([5, 5, 5], [1, 1, 9]), None),
    ("windowsum", "invalidNumberOfInputs", lambda: voxbox.windowsum(X, 1, None), None),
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
    ("eigpairfield", "invalidNumberOfInputs", lambda: voxbox.eigpairfield(*A, tolerance=1e-6), None),
    ("eigpairfield", "invalidInput", lambda: voxbox.eigpairfield(*_with(A, 2, A[2] * 1j), cap=5, tolerance=0), 3),
    ("eigpairfield", "invalidInput", lambda: voxbox.eigpairfield(*A, "sx", A[0], A[0], 5, 0), 10),
    ("eigpairfield", "tooFewElements", lambda: voxbox.eigpairfield(*_with(A, 4, np.ones(11)), cap=5, tolerance=0), 5),
    ("eigpairfield", "tooFewElements", lambda: voxbox.eigpairfield(*A, A[0], A[0], np.ones(3), 5, 0), 12),
    ("eigpairfield", "capNotScalar", lambda: voxbox.eigpairfield(*A, cap=[5, 5], tolerance=0), None),
    ("eigpairfield", "invalidCap", lambda: voxbox.eigpairfield(*A, cap=-1, tolerance=0), None),
    ("eigpairfield", "invalidCap", lambda: voxbox.eigpairfield(*A, cap=np.inf, tolerance=0), None),
    ("eigpairfield", "toleranceNotScalar", lambda: voxbox.eigpairfield(*A, cap=5, tolerance="x"), None),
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
    ]
CASES += [
    ("voldenoise", "invalidNumberOfInputs", lambda: voxbox.voldenoise(V, 3, 1), None),
    ("voldenoise", "invalidNoiseLevel", lambda: voxbox.voldenoise(V, 3, 1, 0.0), None),
    ("voldenoise", "invalidNoiseLevel", lambda: voxbox.voldenoise(V, 3, 1, -np.inf), None),
    ("voldenoise_local", "invalidNumberOfInputs", lambda: voxbox.voldenoise_local(V, 3, None), None),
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


def help_errors(routine):
    """identifier -> message of the help file's Errors: section."""
    text = (ROOT / "toolbox" / f"{routine}.m").read_text()
    section = text.split("Errors:")[1]
    return dict(re.findall(rf"^%\s+({routine}:\w+)\s+(.+?)\s*$", section, re.M))


@pytest.mark.parametrize("routine, reason, call, number", CASES,
                         ids=[f"{r}:{why}-{k}" for k, (r, why, _, _) in enumerate(CASES)])
def test_refused_with_identifier_and_message(routine, reason, call, number):
    with pytest.raises(voxbox.VoxboxError) as caught:
        call()
    e = caught.value
    assert e.identifier == f"{routine}:{reason}"
    message = help_errors(routine)[e.identifier]
    if number is not None:
        message = re.sub(r"\bK\b", str(number), message)
    assert (e.message, str(e)) == (message, f"{routine}: {message}")
    assert isinstance(e, ValueError)
    assert isinstance(e, MemoryError) == (reason == "outOfMemory")


@pytest.mark.parametrize("routine", ["patchgather", "patchscatter", "patchtally", "windowsum",
                                     "eigpairfield", "voldenoise", "voldenoise_local"])
def test_every_documented_identifier_is_drawn(routine):
    drawn = {f"{r}:{why}" for r, why, _, _ in CASES if r == routine} | set(MEMORY_CASES)
    # Output counts are the host's; a stopped call raises KeyboardInterrupt here (test_interrupt.py);
    # the chunked calls' own refusals are drawn in test_dask.py.
    reachable = {i for i in help_errors(routine)
                 if not i.endswith((":tooManyOutputs", ":interrupted", ":unknownChunkSizes", ":haloTooLarge"))}
    assert reachable <= drawn


# Memory the library cannot have mid-call (std::bad_alloc): a child process
# with its address space capped just above its use plus the result and some
# slack, so the result is created and the routine's work memory is not.
# identifier -> (input, call on x, result bytes)
MEMORY_CASES = {
    "windowsum:outOfMemory": ("np.zeros((2_000_000, 4), order='F')", "voxbox.windowsum(x, 0, 1)", 64e6),
    "eigpairfield:outOfMemory": ("[np.ones((1000, 1000), order='F')] * 9",
                                 "voxbox.eigpairfield(*x, cap=1, tolerance=0)", 0),
    "voldenoise:outOfMemory": ("np.ones((256, 256, 64), order='F')", "voxbox.voldenoise(x, 1, 1, 1.0)", 32e6),
    "voldenoise_local:outOfMemory": ("np.ones((256, 256, 64), order='F')", "voxbox.voldenoise_local(x, 1, 1)", 32e6),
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
    assert run.stdout.strip() == identifier, run.stderr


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
    e.add_note("from a worker")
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
