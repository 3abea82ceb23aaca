"""Stopping and watching a long call: Ctrl-C raises KeyboardInterrupt while the call runs,
and a progress callable sees the share done rise to 1.0 once."""

import signal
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
    import sys, time
    import numpy as np
    import voxbox
    volume = 50 + 10 * np.random.default_rng(0).random((128, 128, 128))
    # A rotation about z: the power iteration never settles.
    rotation = [np.full((1, 1), a) for a in (0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)]
    print("started", flush=True)
    try:
        for _ in range(20):
            %s
        print("finished", flush=True)
    except KeyboardInterrupt:
        print(f"interrupted {time.time():.6f}", flush=True)
    print(f"next {6 * 7}", flush=True)
""")


@pytest.mark.parametrize("call", [
    "voxbox.voldenoise_local(volume, 5, 1, True)",
    "voxbox.voldenoise(volume, 5, 1, 9.0, mask=volume > 55)",
    "voxbox.denoise_series(np.stack([volume] * 4, axis=-1), 'local', rician=True)",
    "voxbox.eigpairfield(*rotation, cap=1e12, tolerance=0)",
    "voxbox.eigpairfield(*[np.tile(a, (1000, 1000)) for a in rotation], cap=1e4, tolerance=0)",
], ids=["voldenoise_local", "voldenoise in a mask", "denoise_series", "eigpairfield one element", "eigpairfield 1000x1000"])
def test_ctrl_c_stops_a_long_call_and_the_interpreter_goes_on(call):
    child = subprocess.Popen([sys.executable, "-c", CHILD % call], stdout=subprocess.PIPE, text=True,
                             preexec_fn=ctrl_c_as_in_a_terminal)
    try:
        assert child.stdout.readline().strip() == "started"
        time.sleep(2)
        sent = time.time()
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        child.kill()
    lines = out.split()
    assert "interrupted" in lines, out
    assert float(lines[lines.index("interrupted") + 1]) - sent < 0.5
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
