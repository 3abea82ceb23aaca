"""eigpairfield: dominant eigenvector and eigenvalue magnitude of a field of 3x3 matrices."""
import math

import numpy as np

from .. import inputs
from ..session import extents

UNIT = 1 / math.sqrt(3)
NAMES = [f"A{i}{j}" for i in (1, 2, 3) for j in (1, 2, 3)]


def numpy_eigh(a):
    w, v = np.linalg.eigh(np.stack(a, axis=-1).reshape(-1, 3, 3))
    return w[:, -1], v[:, :, -1]


def numpy_power(a, cap, tol):
    """The power iteration vectorised over the elements, in our routine's order of operations
    (so the explicit start should match it bit for bit); converged elements leave the active set."""
    a = [ai.ravel() for ai in a]
    active = np.arange(a[0].size)
    x = np.full((3, a[0].size), UNIT)
    vec, val = np.empty_like(x), np.empty(a[0].size)
    for step in range(cap):
        y0 = a[0] * x[0] + a[1] * x[1] + a[2] * x[2]
        y1 = a[3] * x[0] + a[4] * x[1] + a[5] * x[2]
        y2 = a[6] * x[0] + a[7] * x[1] + a[8] * x[2]
        norm = np.sqrt(y0 * y0 + y1 * y1 + y2 * y2)
        f = 1.0 / norm
        y = np.stack([y0 * f, y1 * f, y2 * f])
        done = np.abs(y[0] * x[0] + y[1] * x[1] + y[2] * x[2] - 1.0) < tol
        if step == cap - 1:
            done[:] = True
        vec[:, active[done]], val[active[done]] = y[:, done], norm[done]
        keep = ~done
        active, a, x = active[keep], [ai[keep] for ai in a], y[:, keep]
        if not active.size:
            break
    return val, vec


def against(eigh, replica):
    """Our eigenpairs against LAPACK's, and (when given) against the vectorised replica bit for bit."""
    def check(contender, outputs):
        vx, vy, vz, val = (o.ravel() for o in outputs)
        w, v = eigh.result
        rel = np.abs(val - w) / np.abs(w)
        cos = np.abs(vx * v[:, 0] + vy * v[:, 1] + vz * v[:, 2])
        contender.check = (f"vs eigh: value rel. error median {np.median(rel):.0e}, p99 {np.quantile(rel, 0.99):.0e}; "
                           f"1-|cos| median {np.median(1 - cos):.0e}")
        if replica is not None:
            rval, rvec = replica.result
            differ = (val != rval) | (vx != rvec[0]) | (vy != rvec[1]) | (vz != rvec[2])
            contender.check += f"; {np.count_nonzero(differ)} of {val.size} differ from the replica"
    return check


def workload(s, case):
    size, cap, tol = case["size"], case["cap"], case["tol"]
    a = inputs.spd_field(case)
    for name, ai in zip(NAMES, a):
        s.load(name, ai)
    for name in ("SX", "SY", "SZ"):
        s.load(name, np.full(a[0].shape, UNIT))
    entries = ["$" + n for n in NAMES]
    eigh = s.python_peer("NumPy linalg.eigh, batched", lambda: numpy_eigh(a), keep=True,
                         note="stacking the (N, 3, 3) array included")
    replica = s.python_peer("NumPy power iteration, vectorised", lambda: numpy_power(a, cap, tol), reps=3,
                            keep=True, note="same stopping rule and order of operations")
    count = min(case["eig_loop_elements"], a[0].size)
    call = "eigpairfield(A11, ..., A33, {}, " + f"{cap}, {tol:g})"
    rows = (s.ours(call.format("SX, SY, SZ"), "eigpairfield", 4, entries + ["$SX", "$SY", "$SZ", str(cap), repr(tol)],
                   verify=against(eigh, replica), note="explicit start (1, 1, 1)/sqrt(3)")
            + s.ours(call.format("[], [], []"), "eigpairfield", 4, entries + ["[]", "[]", "[]", str(cap), repr(tol)],
                     verify=against(eigh, None), note="warm start")
            + [eigh, replica,
               s.octave_peer("Octave eig() per element, in a loop", "peer_eig_loop", entries + [str(count)], nout=2,
                             reps=2, scale=a[0].size / count, note=f"timed on {count} elements, scaled")])
    s.run(f"eigpairfield {extents(size)}, SPD, cap {cap}, tol {tol:g}", rows, 4 * a[0].nbytes)
