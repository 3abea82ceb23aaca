"""Stopping and watching a long call: Ctrl-C raises KeyboardInterrupt while the call runs,
and a progress callable sees the share done rise to 1.0 once."""

import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import voxbox
from voxbox import _core
from conftest import bits, ctrl_c_as_in_a_terminal

CHILD = textwrap.dedent("""
    import os, signal, sys, threading, time
    import numpy as np
    import voxbox
    from voxbox import _core
    volume = 50 + 10 * np.random.default_rng(0).random((96, 96, 96))
    # A rotation about z: the power iteration never settles.
    rotation = [np.full((1, 1), a) for a in (0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)]
    field = [np.tile(a, (300, 300)) for a in rotation] + [np.empty((0, 0))] * 3
    sent = []

    def ctrl_c():
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    def watch(share):  # Ctrl-C once the call is TRIGGER along
        if share >= TRIGGER and not sent:
            ctrl_c()

    start = time.perf_counter()
    if TRIGGER is None:  # the same work, a hundredth or less of it, then Ctrl-C after a second
        REFERENCE
        pace = time.perf_counter() - start
        threading.Timer(1.0, ctrl_c).start()
    print("started", flush=True)
    start = time.perf_counter()
    try:
        for _ in range(20):
            CALL
        print("finished", flush=True)
    except KeyboardInterrupt:
        if TRIGGER is not None:
            pace = sent[0] - start
        print(f"interrupted {time.perf_counter() - sent[0]:.6f} {pace:.6f}", flush=True)
    print(f"next {6 * 7}", flush=True)
""")


# (call; share of its work at which Ctrl-C comes, from its progress, or None; for None, a call of
# the same work, a hundredth or less of it, before Ctrl-C comes after a second)
@pytest.mark.parametrize("call, trigger, reference", [
    ("voxbox.voldenoise_local(volume, 5, 1, True, progress=watch)", 0.1, None),
    ("voxbox.voldenoise(volume, 5, 1, 9.0, mask=volume > 55, progress=watch)", 0.1, None),
    # Ctrl-C as the second of four volumes on one thread begins.
    ("voxbox.denoise_series(np.stack([volume[:64, :64, :64]] * 4, axis=-1), 'local', rician=True, "
     "threads=1, progress=watch)", 0.25, None),
    ("voxbox.eigpairfield(*rotation, cap=1e12, tolerance=0)", None,
     "voxbox.eigpairfield(*rotation, cap=1e6, tolerance=0)"),
    ("_core.eigpairfield(field + [1e6, 0])", None, "_core.eigpairfield(field + [1e3, 0])"),
], ids=["voldenoise_local", "voldenoise in a mask", "denoise_series", "eigpairfield one element",
        "eigpairfield 300x300"])
def test_ctrl_c_stops_a_long_call_and_the_interpreter_goes_on(call, trigger, reference):
    # How soon is judged against the pace of the call's work in the same child, which a busy
    # machine, or a build under a sanitizer, slows alike: the time the call took to reach the
    # trigger (it has at least that much work left: a stop that waited for the end of its stage
    # would take as long), or the time of the reference call (a hundredth or less of the work
    # that would be left). The stop must come within half that, or half a second.
    script = CHILD.replace("TRIGGER", repr(trigger)).replace("REFERENCE", str(reference)).replace("CALL", call)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True,
                             preexec_fn=ctrl_c_as_in_a_terminal)
    try:
        assert child.stdout.readline().strip() == "started"
        out, _ = child.communicate(timeout=600)
    finally:
        child.kill()
    lines = out.split()
    assert "interrupted" in lines, out
    latency, pace = (float(v) for v in lines[lines.index("interrupted") + 1:][:2])
    assert latency < max(0.5, pace / 2), (latency, pace)
    assert "next" in lines and lines[lines.index("next") + 1] == "42", out


@pytest.mark.parametrize("call", [
    lambda v, p: voxbox.voldenoise(v, 2, 1, 5.0, progress=p),
    lambda v, p: voxbox.voldenoise_local(v, 2, 1, True, progress=p),
    lambda v, p: voxbox.voldenoise_local(v, 2, 1, True, progress=p, mask=v > 100),
])
def test_progress_rises_to_one_once_and_leaves_the_bits_alone(rng, call):
    volume = 100 + 5 * rng.standard_normal((40, 40, 24))
    shares = []
    watched = call(volume, shares.append)
    assert shares and shares[-1] == 1.0 and shares.count(1.0) == 1
    assert all(0 < a <= b for a, b in zip(shares, shares[1:]))
    assert np.array_equal(bits(watched), bits(call(volume, None)))


def test_an_error_in_the_progress_callable_stops_the_call():
    volume = 50 + 10 * np.random.default_rng(1).random((96, 96, 64))

    def refuse(share):
        raise RuntimeError(f"stop at {share}")

    with pytest.raises(RuntimeError, match="stop at"):
        voxbox.voldenoise_local(volume, 5, 1, progress=refuse)


def test_a_stop_scope_stops_the_calls_made_inside_it_on_other_threads():
    # Ctrl-C reaches Python's main thread only; calls on other threads answer to a scope.
    volume = 50 + 10 * np.random.default_rng(2).random((128, 128, 128))
    scope, seen = _core.StopScope(), []

    def call():
        try:
            with scope:
                voxbox.voldenoise_local(volume, 5, 1, True)
            seen.append("finished")
        except KeyboardInterrupt:
            seen.append("stopped")

    worker = threading.Thread(target=call)
    worker.start()
    time.sleep(1)
    scope.stop()
    worker.join(timeout=30)
    assert not worker.is_alive() and seen == ["stopped"]
    # A call started in a stopped scope does not start; outside it, calls go on.
    with scope, pytest.raises(KeyboardInterrupt):
        voxbox.voldenoise_local(volume[:8, :8, :8], 1, 1)
    assert voxbox.voldenoise_local(volume[:8, :8, :8], 1, 1).shape == (8, 8, 8)


def _region_call(routine):
    region = np.asfortranarray(50 + 10 * np.random.default_rng(3).random((8, 8, 8)))
    box = (0, 0, 0, 8, 8, 8)
    if routine == "voldenoise":
        return lambda progress=None: _core.voldenoise_region(region, (0, 0, 0), (8, 8, 8), box, 1, 1, 5.0, False,
                                                             progress=progress)
    return lambda progress=None: _core.voldenoise_local_region(region, (0, 0, 0), (8, 8, 8), box, 1, 1, False,
                                                               float(region.max()), progress=progress)


CHUNK_CALLS = {
    "windowsum_pass": lambda progress=None: _core.windowsum_pass(
        np.asfortranarray(np.random.default_rng(4).random((600, 600))), 3, 0, progress=progress),
    "voldenoise_region": _region_call("voldenoise"),
    "voldenoise_local_region": _region_call("voldenoise_local"),
}


@pytest.mark.parametrize("name", CHUNK_CALLS)
def test_the_chunked_entry_points_answer_to_stop_scopes_and_report_progress(name):
    # voxbox.dask's tasks run these on worker threads: a stopped scope must stop them too.
    scope = _core.StopScope()
    scope.stop()
    with scope, pytest.raises(KeyboardInterrupt):
        CHUNK_CALLS[name]()
    shares = []
    CHUNK_CALLS[name](shares.append)
    assert shares and shares[-1] == 1.0
