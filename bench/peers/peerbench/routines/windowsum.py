"""windowsum: the sum over a (2rv+1) x (2rh+1) window around every element, cut off at the border."""
from .. import inputs
from ..checks import close_to
from ..session import extents


def opencv_box(x, rv, rh):
    import cv2
    # NumPy's axis 1 runs down Octave's columns (rv), and cv2 takes it as the width
    return cv2.boxFilter(x, -1, (2 * rv + 1, 2 * rh + 1), normalize=False, borderType=cv2.BORDER_CONSTANT)


def scipy_uniform(x, rv, rh):
    import scipy.ndimage
    area = (2 * rv + 1) * (2 * rh + 1)
    # NumPy's axis 0 runs along Octave's rows (rh)
    return scipy.ndimage.uniform_filter(x, size=(2 * rh + 1, 2 * rv + 1), mode="constant") * area


def opencv_threads():
    import cv2
    return cv2.getNumThreads()


def workload(s, case):
    size, (rv, rh) = case["size"], case["radius"]
    x = inputs.random_array(case)
    s.load("X", x)
    box = s.python_peer("OpenCV boxFilter(normalize=False, BORDER_CONSTANT)", lambda: opencv_box(x, rv, rh),
                        keep=True, note=f"{opencv_threads()} threads")
    crop = case.get("conv2_crop", 0)
    rows = s.ours(f"windowsum(X, {rv}, {rh})", "windowsum", 1, ["$X", str(rv), str(rh)],
                  verify=close_to(box, "OpenCV", 1e-9)) + [
        box,
        s.python_peer("SciPy ndimage.uniform_filter(mode='constant') x area", lambda: scipy_uniform(x, rv, rh)),
        s.octave_peer("Octave conv2(X, ones(2rv+1, 2rh+1), 'same')", "peer_conv2_windowsum",
                      ["$X", str(rv), str(rh), str(crop)], reps=3, scale=x.size / crop**2 if crop else 1.0,
                      note=f"timed on a {crop}x{crop} corner, scaled by the element count" if crop else ""),
        s.octave_peer("Octave cumsum (integral image)", "peer_cumsum_windowsum", ["$X", str(rv), str(rh)])]
    s.run(f"windowsum {extents(size)}, radius {rv}, {rh}", rows, x.nbytes)
