"""Calls from several Python threads at once: the same bits as one call, and the GIL let go;
calls in a forked child after the parent made its own."""

import os
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import voxbox
from conftest import bits, ctrl_c_as_in_a_terminal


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


EXIT_WHILE_CALLING = """
import threading, time, numpy as np, voxbox
x = np.random.default_rng(0).random((600, 600))
v = np.random.default_rng(1).random((40, 40, 20))
one = np.ones((1, 1), order="F")
calls = [
    lambda: voxbox.patchgather(x, [8, 8], [1, 1]),                      # long: on a runner
    lambda: voxbox.patchscatter(np.ones((64, 1)), [8, 8], [8, 8]),      # short: on the caller
    lambda: voxbox.patchtally([600, 600], [8, 8], [1, 1]),
    lambda: voxbox.windowsum(x, 3, 3),
    lambda: voxbox.eigpairfield(*[x] * 9, cap=50, tolerance=0),
    lambda: voxbox.voldenoise(v, 2, 1, sigma=0.1),
    lambda: voxbox.voldenoise_local(v, 2, 1),
    lambda: voxbox.windowsum(one, 1, 1),
]
for call in calls:
    threading.Thread(target=lambda c=call: [c() for _ in iter(int, 1)], daemon=True).start()
time.sleep(0.5)
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's runtime fails its own checks when a thread throws while "
                           "the process exits")
def test_interpreter_exits_cleanly_while_daemon_threads_are_calling():
    # Taking the GIL back on a daemon thread during the interpreter's exit
    # ends that thread; a call in flight must not abort the process then.
    for _ in range(3):
        done = subprocess.run([sys.executable, "-c", EXIT_WHILE_CALLING], capture_output=True, text=True,
                              timeout=120)
        assert done.returncode == 0, done.stderr
        assert "terminate" not in done.stderr


UNDER_ADDRESS_LIMIT = """
import resource, numpy as np, voxbox
x = np.random.default_rng(0).random((64, 64))
v = np.random.default_rng(1).random((24, 24, 24))
size = int(next(l for l in open("/proc/self/status") if l.startswith("VmSize")).split()[1]) * 1024
resource.setrlimit(resource.RLIMIT_AS, (size + (6 << 20), resource.RLIM_INFINITY))
for call in (lambda: voxbox.patchgather(x, [4, 4], [1, 1]),
             lambda: voxbox.patchscatter(np.ones((16, 61 * 61)), [64, 64], [4, 4], [1, 1]),
             lambda: voxbox.windowsum(x, 2, 2),
             lambda: voxbox.eigpairfield(*[x] * 9, cap=20, tolerance=0),
             lambda: voxbox.voldenoise(v, 3, 1, sigma=0.1)):
    try:
        call()
    except MemoryError as err:
        print(getattr(err, "identifier", "no identifier"))
print("survived")
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's own mappings need more than the limit leaves")
def test_calls_under_an_address_space_limit_run_without_new_threads():
    # No thread can be started there: every routine runs on the thread it has.
    done = subprocess.run([sys.executable, "-c", UNDER_ADDRESS_LIMIT], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split()[-1] == "survived", done.stdout + done.stderr
    assert "no identifier" not in done.stdout


AFTER_FORK = """
import hashlib, multiprocessing, os, signal, threading
import numpy as np, voxbox
x = np.random.default_rng(0).random((40, 40, 40))
v = 100 + np.random.default_rng(1).random((48, 48, 24))

def calls():
    # Long: on a runner thread; short: on the calling thread, with a team of threads.
    results = [voxbox.voldenoise_local(v, 3), voxbox.patchgather(x, [1, 1, 1]), voxbox.windowsum(x[:, :, 0], 2, 2)]
    return [hashlib.sha256(r.tobytes()).hexdigest() for r in results]

def child(queue):
    got = calls()
    big = 50 + 10 * np.random.default_rng(2).random((128, 128, 128))
    threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
    try:
        voxbox.voldenoise_local(big, 5, 1, True)
        stopped = False
    except KeyboardInterrupt:
        stopped = True
    queue.put((got, stopped))

want = calls()
fork = multiprocessing.get_context("fork")
queue = fork.Queue()
process = fork.Process(target=child, args=(queue,))
process.start()
try:  # a child that hangs is ended here, not left behind
    got, stopped = queue.get(timeout=40)
    process.join(timeout=40)
finally:
    process.kill()
print(got == want, stopped, process.exitcode, calls() == want)
"""


def test_a_forked_child_calls_and_stops_after_the_parent_called():
    # The parent's runner threads and thread teams are not in the child, which forks with
    # multiprocessing's default start method on Linux: it must start its own, and Ctrl-C
    # must still stop its calls.
    done = subprocess.run([sys.executable, "-c", AFTER_FORK], capture_output=True, text=True, timeout=150,
                          preexec_fn=ctrl_c_as_in_a_terminal)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["True", "True", "0", "True"], done.stdout + done.stderr
