"""What the two denoisers' workloads share: scikit-image's non-local means, a trivial
smoothing baseline and the noisy input itself, all scored against the noise-free truth."""
from ..checks import quality
from ..contenders import Reference


def nlm(volume, sigma, case):
    """scikit-image's fast non-local means with the same search window and block size as ours."""
    from skimage.restoration import denoise_nl_means
    return denoise_nl_means(volume, h=0.8 * sigma, sigma=sigma, patch_size=2 * case["half_block"] + 1,
                            patch_distance=case["search"], fast_mode=True, channel_axis=None)


def gaussian(volume):
    import scipy.ndimage
    return scipy.ndimage.gaussian_filter(volume, 0.6)


def baselines(s, noisy, truth):
    """The trivial smoothing (timed) and the noisy input (scored only)."""
    return [s.python_peer("SciPy ndimage.gaussian_filter(sigma 0.6)", lambda: gaussian(noisy),
                          verify=quality(truth), note="trivial baseline"),
            Reference("noisy input", noisy, verify=quality(truth))]


def nlm_note(case):
    return f"h = 0.8 sigma, patch {2 * case['half_block'] + 1}, distance {case['search']}, one thread"
