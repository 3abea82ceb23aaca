"""voldenoise: blockwise non-local means for a known noise level (Gaussian noise here)."""
from .. import inputs
from ..checks import quality
from ..session import extents
from .denoising import baselines, nlm, nlm_note


def workload(s, case):
    truth, noisy, sigma = inputs.noisy_volume(case)
    s.load("V", noisy)
    v, f, rician = case["search"], case["half_block"], case["rician"]
    rows = s.ours(f"voldenoise(V, {v}, {f}, sigma, {rician})", "voldenoise", 1,
                  ["$V", str(v), str(f), repr(sigma), str(rician)], reps=3, verify=quality(truth)) + [
        s.python_peer("scikit-image denoise_nl_means, fast mode", lambda: nlm(noisy, sigma, case), reps=2,
                      warm=False, verify=quality(truth), note=nlm_note(case))
    ] + baselines(s, noisy, truth)
    title = f"voldenoise {extents(case['size'])}, {case['noise']} noise {case['noise_level']:.0%}"
    s.run(title, rows, noisy.nbytes)
