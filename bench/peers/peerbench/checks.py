"""Checks of a contender's output, run after the timing (contender.verify)."""
import math

import numpy as np


def first_array(outputs):
    """An Octave call gives a list of outputs; a Python call its own result."""
    return np.asarray(outputs[0] if isinstance(outputs, list) else outputs)


def identical_to(reference, name):
    """Our output must equal the reference contender's kept result, bit for bit."""
    def check(contender, outputs):
        got, want = first_array(outputs).ravel(), np.asarray(reference.result).ravel()
        if got.size != want.size:
            contender.check = f"MISMATCH: {got.size} elements, {name} has {want.size}"
            return
        differ = int(np.count_nonzero(got != want))
        contender.check = f"identical to {name}" if differ == 0 else \
            f"MISMATCH: {differ} of {got.size} elements differ from {name}"
    return check


def close_to(reference, name, tolerance):
    """Our output must match the reference within a relative tolerance (sums in another order)."""
    def check(contender, outputs):
        got, want = first_array(outputs).ravel(), np.asarray(reference.result).ravel()
        if got.size != want.size:
            contender.check = f"MISMATCH: {got.size} elements, {name} has {want.size}"
            return
        err = float(np.max(np.abs(got - want)) / max(float(np.max(np.abs(want))), 1e-300))
        contender.check = f"{'' if err <= tolerance else 'MISMATCH: '}rel. error {err:.0e} vs {name}"
    return check


def psnr(truth, x, peak):
    mse = float(np.mean((x - truth) ** 2))
    return 10 * math.log10(peak * peak / mse) if mse > 0 else math.inf


def quality(truth):
    """PSNR (whole volume, peak = the truth's maximum) and SSIM against the noise-free truth."""
    from skimage.metrics import structural_similarity
    peak = float(truth.max())

    def check(contender, outputs):
        x = first_array(outputs).reshape(truth.shape)
        contender.psnr = psnr(truth, x, peak)
        contender.ssim = float(structural_similarity(truth, x, data_range=peak))
    return check
