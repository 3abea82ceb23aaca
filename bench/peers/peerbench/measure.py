"""Timing: a warm-up call each, then the timed calls of all contenders interleaved."""
from .contenders import REFERENCE

SLOW, SLOWER, SLOWEST = 8.0, 20.0, 60.0   # seconds of the warm-up call that cut the repetitions


def error_text(err):
    return (str(err) or type(err).__name__).replace("\n", " ")[:160]


def measure(contenders, max_reps=None):
    """Fill each contender's times (seconds per call, unscaled), or its error.

    The repetitions rotate through the contenders so that drift of a noisy
    machine reaches all of them alike; the best of them counts."""
    live = [c for c in contenders if c.role != REFERENCE and not c.error]
    for c in live:
        if max_reps is not None:
            c.reps = min(c.reps, max_reps)
        if not c.warm:
            continue
        try:
            seconds = c.call()
        except Exception as err:  # noqa: BLE001  a failing contender is a row, not the end of the run
            c.error = error_text(err)
            continue
        if seconds > SLOWEST:
            c.times.append(seconds)      # a first call this slow is its only one
            c.reps = 0
        elif seconds > SLOWER:
            c.reps = min(c.reps, 1)
        elif seconds > SLOW:
            c.reps = min(c.reps, 2)
    for rep in range(max((c.reps for c in live), default=0)):
        order = [c for c in live if not c.error and rep < c.reps]
        if not order:
            continue
        shift = rep % len(order)
        for c in order[shift:] + order[:shift]:
            try:
                c.times.append(c.call())
            except Exception as err:  # noqa: BLE001
                c.error = error_text(err)


def verify(contenders):
    """Run each contender's check on its outputs, then let the outputs go."""
    for c in contenders:
        if c.verify is not None and not c.error:
            try:
                c.verify(c, c.outputs())
            except Exception as err:  # noqa: BLE001
                c.check = "check failed: " + error_text(err)
    for c in contenders:
        c.result = None
