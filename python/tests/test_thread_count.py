"""threads=: refused unless a whole number from 1 to 1024, the same bits for every count, and
honoured: a call keeps no more threads busy than it is given, nor than the CPUs it may run on."""

import functools
import os
import subprocess
import sys

import numpy as np
import pytest

import voxbox
from conftest import bits
from voxbox._denoise.series import shares
from voxbox._errors import message_table

_RNG = np.random.default_rng(7)
X = _RNG.random((90, 80))
P = voxbox.patchgather(X, [5, 5], [1, 2])
A = [_RNG.random((400, 400)) + 2 * (r == c) for r in range(3) for c in range(3)]
STARTS = [_RNG.random((400, 400)) for _ in range(3)]
V = 100 + 10 * _RNG.random((32, 30, 24))
MASK = np.zeros(V.shape, bool)
MASK[4:20, 6:28, 3:21] = True
SERIES = np.stack([V, V[::-1], V[:, ::-1]], axis=-1)


def _lazy(call):
    """A call of voxbox.dask, computed; skipped without dask."""

    def computed(threads):
        pytest.importorskip("dask")
        import dask
        import dask.array as da
        import voxbox.dask as vd

        lazy = call(vd, da, threads)
        return dask.compute(*(lazy if isinstance(lazy, tuple) else (lazy,)))

    return computed


# Every call of the package that takes threads=, on inputs small enough to be cheap and large
# enough for the library to share them among threads.
CALLS = {
    "patchgather": lambda t: voxbox.patchgather(X, [5, 5], [1, 2], threads=t),
    "patchscatter": lambda t: voxbox.patchscatter(P, X.shape, [5, 5], [1, 2], threads=t),
    "eigpairfield warm": lambda t: voxbox.eigpairfield(*A, cap=30, tolerance=0, threads=t),
    "eigpairfield start": lambda t: voxbox.eigpairfield(*A, *STARTS, cap=30, tolerance=1e-9, threads=t),
    "voldenoise": lambda t: voxbox.voldenoise(V, 2, 1, 6.0, threads=t),
    "voldenoise in a mask": lambda t: voxbox.voldenoise(V, 2, 1, 6.0, True, mask=MASK, threads=t),
    "voldenoise_local": lambda t: voxbox.voldenoise_local(V, 2, 1, threads=t),
    "voldenoise_local noise map": lambda t: voxbox.voldenoise_local(V, 2, 1, True, noise_map=True, threads=t),
    "voldenoise_local in a mask": lambda t: voxbox.voldenoise_local(V, 2, 1, True, mask=MASK, noise_map=True,
                                                                    threads=t),
    "voldenoise_grouped": lambda t: voxbox.voldenoise_grouped(V, 6.0, True, search_radius=3, group_size=16,
                                                            threads=t),
    "voldenoise_grouped with a pilot": lambda t: voxbox.voldenoise_grouped(V, 6.0, pilot=V, step=1, search_radius=2,
                                                                             group_size=8, threads=t),
    "denoise_series": lambda t: voxbox.denoise_series(SERIES, "local", search_radius=2, threads=t),
    "denoise_series blockwise": lambda t: voxbox.denoise_series(SERIES, "blockwise", search_radius=1,
                                                                sigma=[5.0, 6.0, 7.0], mask=MASK, threads=t),
    "dask voldenoise": _lazy(lambda vd, da, t: vd.voldenoise(da.from_array(V, chunks=(16, 16, 12)), 2, 1, 6.0,
                                                             threads=t)),
    "dask voldenoise_local": _lazy(lambda vd, da, t: vd.voldenoise_local(
        da.from_array(V, chunks=(16, 30, 12)), 2, 1, True, mask=MASK, noise_map=True, threads=t)),
    "dask eigpairfield": _lazy(lambda vd, da, t: vd.eigpairfield(
        *[da.from_array(a, chunks=(400, 100)) for a in A], cap=30, tolerance=0, threads=t)),
}
ROUTINE = {name: next(word for word in name.split() if word in voxbox.__all__) for name in CALLS}


def _arrays(result):
    return [bits(a) for a in (result if isinstance(result, tuple) else (result,))]


@functools.lru_cache(maxsize=None)
def _default(name):
    return _arrays(CALLS[name](None))


REFUSED = [0, -1, 1025, 2 ** 64, 2.0, 1.5, float("nan"), "2", True, np.True_, np.int64(0), np.uint16(1025),
           [2], np.array(2)]


@pytest.mark.parametrize("threads", REFUSED, ids=repr)
@pytest.mark.parametrize("name", CALLS)
def test_a_count_other_than_a_whole_number_from_1_to_1024_is_refused(name, threads):
    with pytest.raises(voxbox.VoxboxError) as refused:
        CALLS[name](threads)
    routine = ROUTINE[name]
    assert refused.value.identifier == f"{routine}:invalidThreads"
    assert refused.value.message == dict(message_table(routine))["invalidThreads"]
    assert refused.value.message == "The thread count must be a whole number from 1 to 1024."


@pytest.mark.parametrize("threads", [1, 2, 3, 8, 17, np.int32(4), np.uint64(1024)], ids=repr)
@pytest.mark.parametrize("name", CALLS)
def test_every_count_gives_the_default_calls_bits(name, threads):
    got = _arrays(CALLS[name](threads))
    want = _default(name)
    assert len(got) == len(want)
    assert all(np.array_equal(g, w) for g, w in zip(got, want))


@pytest.mark.parametrize("budget, volumes, expected", [
    (1, 5, [1]), (2, 5, [1, 1]), (3, 5, [2, 1]), (17, 4, [9, 8]), (8, 1, [8]), (1024, 2, [512, 512]),
])
def test_a_series_shares_its_threads_among_two_volumes_at_a_time(budget, volumes, expected):
    assert shares(budget, volumes) == expected


# A child that runs one long call (about a second on two CPUs) while it samples the CPU time
# of each of its threads (/proc/self/task/*/stat): those that gained a twentieth or more of
# the time all of them gained during the call were busy.
BUSY_THREADS = r"""
import os, sys, threading
cpus, threads, call = sys.argv[1], sys.argv[2], sys.argv[3]
if cpus != "all":  # before the library is loaded, as taskset would
    os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:int(cpus)])
import numpy as np, voxbox
threads = None if threads == "None" else int(threads)
v = 100 + 10 * np.random.default_rng(0).random((80, 80, 48))

def ticks():
    found = {}
    for task in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{task}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:  # the thread ended meanwhile
            continue
        found[int(task)] = int(fields[11]) + int(fields[12])  # utime and stime
    return found

before, most, done = ticks(), {}, threading.Event()

def sample():
    while not done.wait(0.05):
        for task, t in ticks().items():
            most[task] = max(most.get(task, 0), t)

sampler = threading.Thread(target=sample)
sampler.start()
if call == "voldenoise_local":
    voxbox.voldenoise_local(v, 3, 1, threads=threads)
else:
    voxbox.denoise_series(np.stack([v[:, :, :24], v[:, :, 24:]], axis=-1), search_radius=3, threads=threads)
done.set()
sampler.join()
for task, t in ticks().items():
    most[task] = max(most.get(task, 0), t)
most.pop(sampler.native_id, None)
gained = [t - before.get(task, 0) for task, t in most.items()]
print(sum(g >= max(2, sum(gained) / 20) for g in gained))
"""


@pytest.mark.skipif(not os.path.isdir("/proc/self/task") or not hasattr(os, "sched_getaffinity")
                    or len(os.sched_getaffinity(0)) < 3,
                    reason="needs Linux's /proc and an affinity mask of at least 3 CPUs")
@pytest.mark.parametrize("cpus, threads, call, most", [
    ("2", "None", "voldenoise_local", 2),  # the default: the CPUs of the affinity mask
    ("2", "1", "voldenoise_local", 1),
    ("all", "2", "voldenoise_local", 2),
    ("all", "3", "denoise_series", 3),  # the budget of the whole series, shared by two volumes
])
def test_a_call_keeps_no_more_threads_busy_than_it_may(cpus, threads, call, most):
    done = subprocess.run([sys.executable, "-c", BUSY_THREADS, cpus, threads, call], capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    busy = int(done.stdout.split()[-1])
    assert 1 <= busy <= most


@pytest.mark.parametrize("options, said", [
    (["--threads", "0"], "voldenoise_local: The thread count must be a whole number from 1 to 1024. "
                         "(voldenoise_local:invalidThreads)"),
    (["--threads", "1025", "--sigma", "5"], "voldenoise: The thread count must be a whole number from 1 to "
                                            "1024. (voldenoise:invalidThreads)"),
    (["--threads", "-2", "--chunks", "8"], "(voldenoise_local:invalidThreads)"),
    (["--threads", "2.5"], "argument --threads: invalid int value: '2.5'"),
    (["--threads", "all"], "argument --threads: invalid int value: 'all'"),
    (["--threads"], "argument --threads: expected one argument"),
])
def test_the_command_line_refuses_a_bad_count_before_reading(tmp_path, options, said):
    run = subprocess.run([sys.executable, "-m", "voxbox", "denoise", str(tmp_path / "in.nii"),
                          str(tmp_path / "out.nii"), *options], capture_output=True, text=True, timeout=60)
    assert run.returncode == 2
    assert run.stderr.startswith("voxbox: error: ") and run.stderr.rstrip("\n").endswith(said)
    assert len(run.stderr.splitlines()) == 1 and run.stdout == "" and os.listdir(tmp_path) == []


@pytest.mark.parametrize("options, extents, counts", [
    (["--threads", "3"], (12, 10, 8), {3}),
    ([], (12, 10, 8), {0}),  # the library's default
    (["--threads", "3"], (12, 10, 8, 3), {1, 2}),  # a series: its budget shared
    (["--threads", "1", "--noise-map", "NOISE"], (12, 10, 8, 2), {1}),  # volume after volume
    (["--threads", "2", "--chunks", "6"], (12, 10, 8), {2}),  # every chunk's call
    (["--threads", "2", "--chunks", "6", "--sigma", "5"], (12, 10, 8, 2), {2}),
])
def test_the_command_line_gives_every_call_its_count(tmp_path, monkeypatch, options, extents, counts):
    nib = pytest.importorskip("nibabel")
    if "--chunks" in options:
        pytest.importorskip("dask")
    from voxbox import _core
    from voxbox.cli import main

    seen = []
    for name in ("voldenoise", "voldenoise_local", "voldenoise_region", "voldenoise_local_region"):
        def recorded(*args, original=getattr(_core, name), **keywords):
            seen.append(keywords["threads"])
            return original(*args, **keywords)

        monkeypatch.setattr(_core, name, recorded)
    data = 100 + 8 * np.random.default_rng(3).random(extents)
    nib.save(nib.Nifti1Image(data.astype(np.float32), np.eye(4)), tmp_path / "in.nii")
    options = [str(tmp_path / "noise.nii") if o == "NOISE" else o for o in options]
    assert main(["denoise", str(tmp_path / "in.nii"), str(tmp_path / "out.nii"), "--quiet", *options]) == 0
    assert seen and set(seen) == counts
