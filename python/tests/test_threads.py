"""Calls from several Python threads at once: the same bits as one call, and the GIL let go."""

import threading
import time

import numpy as np

import voxbox
from conftest import bits


def _run_together(calls):
    results = [None] * len(calls)
    barrier = threading.Barrier(len(calls))

    def work(k):
        barrier.wait()
        results[k] = calls[k]()

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(calls))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def test_two_threads_denoising_at_once_match_one(rng):
    volume = 100 + 10 * rng.standard_normal((40, 36, 20))
    other = np.abs(volume[::-1] + 5j)
    alone = [voxbox.voldenoise(volume, 3, 1, 8.0), voxbox.voldenoise_local(other, 3, 1, True)]
    together = _run_together([lambda: voxbox.voldenoise(volume, 3, 1, 8.0),
                              lambda: voxbox.voldenoise_local(other, 3, 1, True)])
    for a, t in zip(alone, together):
        assert np.array_equal(bits(a), bits(t))
    same = _run_together([lambda: voxbox.voldenoise(volume, 3, 1, 8.0)] * 2)
    assert all(np.array_equal(bits(s), bits(alone[0])) for s in same)


def test_every_routine_from_four_threads(rng):
    x = rng.standard_normal((60, 50))
    a = [rng.standard_normal((30, 30)) for _ in range(9)]
    calls = [lambda: voxbox.patchgather(x, [5, 5]), lambda: voxbox.windowsum(x, 4, 3),
             lambda: voxbox.eigpairfield(*a, cap=40, tolerance=0)[3],
             lambda: voxbox.patchtally([60, 50], [5, 4], [2, 3])]
    alone = [c() for c in calls]
    together = _run_together(calls)
    assert all(np.array_equal(bits(p), bits(q)) for p, q in zip(alone, together))


def test_the_gil_is_released_while_computing(rng):
    volume = 100 + 10 * rng.standard_normal((48, 48, 32))
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    start = time.perf_counter()
    voxbox.voldenoise_local(volume, 4, 1)
    end = time.perf_counter()
    done.set()
    ticker.join()
    # A held GIL would stop the ticker for the whole call.
    during = [t for t in ticks if start + 0.02 < t < end - 0.02]
    assert end - start < 0.1 or len(during) >= 3
