"""Fuzzes the Python binding: every routine with argument lists made from
the fuzzer's bytes (numbers of every kind, lists, nested lists, NumPy arrays
of any dtype, shape and order, text, None, objects).

    python fuzz/python/fuzz_binding.py [libFuzzer options, e.g. -runs=1000000]

A call may return, refuse with VoxboxError whose identifier names the
routine (VoxboxMemoryError for memory), or raise Python's TypeError for a
required argument given as None; anything else, or a crash, is a fault.
Sizes and radii stay small so that a call costs little.
"""

import sys

import atheris

with atheris.instrument_imports():
    import numpy as np

    import voxbox

# name, function, the arguments Python requires, the most it takes
ROUTINES = [
    ("patchgather", voxbox.patchgather, 2, 3),
    ("patchscatter", voxbox.patchscatter, 3, 4),
    ("patchtally", voxbox.patchtally, 2, 3),
    ("windowsum", voxbox.windowsum, 3, 3),
    ("eigpairfield", voxbox.eigpairfield, 9, 14),
    ("voldenoise", voxbox.voldenoise, 1, 5),
    ("voldenoise_local", voxbox.voldenoise_local, 1, 4),
    ("voldenoise_grouped", voxbox.voldenoise_grouped, 1, 3),
]
DTYPES = [np.float64, np.float32, np.int8, np.uint16, np.int64, np.bool_, np.complex128, np.float16]
SPECIAL = [0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 3.0, 1e308, -1e308, 5e-324, float("nan"), float("inf"),
           float("-inf"), 2.0**31, 2.0**53, 2.0**63, 2.0**64]


def number(fdp):
    kind = fdp.ConsumeIntInRange(0, 3)
    if kind == 0:
        return fdp.PickValueInList(SPECIAL)
    if kind == 1:
        return fdp.ConsumeIntInRange(-3, 10)
    if kind == 2:
        return fdp.ConsumeInt(9)  # up to 2^71 in magnitude
    return fdp.ConsumeRegularFloat()


def array(fdp):
    dims = fdp.ConsumeIntInRange(0, 4)
    shape = tuple(fdp.ConsumeIntInRange(0, 7) for _ in range(dims))
    count = int(np.prod(shape)) if shape else 1
    values = [number(fdp) if fdp.ConsumeBool() else fdp.ConsumeIntInRange(0, 5) for _ in range(min(count, 8))]
    data = np.resize(np.array(values or [0.0], dtype=np.float64), shape)
    with np.errstate(all="ignore"):
        a = data.astype(fdp.PickValueInList(DTYPES))
    if fdp.ConsumeBool():
        a = np.asfortranarray(a)
    if fdp.ConsumeBool() and a.ndim >= 1 and a.shape[0] > 1:
        a = a[::2]  # a view with strides
    return a


def value(fdp, depth=0):
    kind = fdp.ConsumeIntInRange(0, 9)
    if kind <= 2:
        return number(fdp)
    if kind <= 5:
        return array(fdp)
    if kind == 6 and depth < 2:
        return [value(fdp, depth + 1) for _ in range(fdp.ConsumeIntInRange(0, 4))]
    if kind == 7:
        return fdp.ConsumeUnicodeNoSurrogates(4)
    if kind == 8:
        return None
    return fdp.PickValueInList([{}, object(), True, 1 + 2j, b"ab", (1, 2)])


def test_one_input(data):
    fdp = atheris.FuzzedDataProvider(data)
    name, routine, least, most = fdp.PickValueInList(ROUTINES)
    args = [value(fdp) for _ in range(fdp.ConsumeIntInRange(least, most))]
    # voldenoise_local's noise map, asked for or not; voldenoise_grouped's pilot and mask (a mask
    # serves the call through its region calls), each of the volume's shape or not given.
    options = {"noise_map": fdp.ConsumeBool()} if name == "voldenoise_local" else {}
    if name == "voldenoise_grouped" and args and isinstance(args[0], np.ndarray):
        options = {k: np.resize(array(fdp), args[0].shape) for k in ("pilot", "mask") if fdp.ConsumeBool()}
    try:
        routine(*args, **options)
    except voxbox.VoxboxError as err:
        # Without sigma, voldenoise_grouped estimates it first, and estimate_noise's refusals are its own.
        estimating = name == "voldenoise_grouped" and (len(args) < 2 or args[1] is None)
        if not err.identifier.startswith(name + ":") and not (
                estimating and err.identifier.startswith("estimate_noise:")):
            raise AssertionError(f"{name} refused with {err.identifier}") from err
        if isinstance(err, MemoryError) != err.identifier.endswith(":outOfMemory"):
            raise AssertionError(f"{err.identifier} raised as {type(err).__name__}") from err
    except TypeError as err:
        if not str(err).startswith(f"{name}() missing required argument: "):
            raise


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
