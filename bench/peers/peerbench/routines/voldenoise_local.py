"""voldenoise_local: adaptive non-local means without a noise level (Rician magnitude data here)."""
import numpy as np

from .. import inputs
from ..checks import quality
from ..session import extents
from .denoising import baselines, nlm, nlm_note


def nlm_of_squares(magnitude, sigma, case):
    """Non-local means on the squared magnitude, its noise level estimated by scikit-image,
    then the Rician bias 2 sigma^2 removed: the usual correction when sigma is known."""
    from skimage.restoration import estimate_sigma
    squares = magnitude * magnitude
    smoothed = nlm(squares, float(estimate_sigma(squares)), case)
    return np.sqrt(np.maximum(smoothed - 2 * sigma * sigma, 0))


def workload(s, case):
    truth, noisy, sigma = inputs.noisy_volume(case)
    s.load("V", noisy)
    v, f, rician = case["search"], case["half_block"], case["rician"]
    rows = s.ours(f"voldenoise_local(V, {v}, {f}, {rician})", "voldenoise_local", 1,
                  ["$V", str(v), str(f), str(rician)], reps=3, verify=quality(truth), note="no noise level given") + [
        s.python_peer("scikit-image denoise_nl_means on the magnitude", lambda: nlm(noisy, sigma, case), reps=2,
                      warm=False, verify=quality(truth), note=nlm_note(case) + "; sigma known"),
        s.python_peer("scikit-image denoise_nl_means on its square, bias removed",
                      lambda: nlm_of_squares(noisy, sigma, case), reps=2, warm=False, verify=quality(truth),
                      note="h from estimate_sigma; sigma known for the bias")
    ] + baselines(s, noisy, truth)
    title = f"voldenoise_local {extents(case['size'])}, {case['noise']} noise {case['noise_level']:.0%}"
    s.run(title, rows, noisy.nbytes)
