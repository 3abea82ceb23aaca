"""voxbox from Python against what a Python user would pick instead.

    python bench/python/bench_python.py [--quick]

Each line: our time, the peer's, and peer / ours (above 1: voxbox is faster).
Times are the best of a few runs, in the same process. A peer that is not
installed (OpenCV: python3-opencv, scikit-image: python3-skimage) is skipped.
This is a benchmark, not a test: nothing is asserted.
"""

import argparse
import os
import time

import numpy as np

import voxbox


def best(f, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def report(name, ours, peer_name, peer):
    ratio = f"{peer / ours:8.2f}" if peer else "       -"
    peer_text = f"{peer * 1e3:10.3f} ms" if peer else "   (not installed)"
    print(f"{name:44s} {ours * 1e3:10.3f} ms   {peer_name:34s} {peer_text}   {ratio}")


def optional(module):
    try:
        return __import__(module)
    except ImportError:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="smaller sizes, fewer repeats")
    quick = parser.parse_args().quick
    repeats = 3 if quick else 7
    rng = np.random.default_rng(1)
    print(f"voxbox {voxbox.__version__}, NumPy {np.__version__}, {os.cpu_count()} cores")
    print(f"{'routine':44s} {'voxbox':>13s}   {'peer':34s} {'peer time':>13s}   {'peer/ours':>8s}")

    n = 256 if quick else 512
    x = np.asfortranarray(rng.random((n, n)))
    swv = np.lib.stride_tricks.sliding_window_view
    report(f"patchgather {n}x{n}, 8x8 blocks, step 1", best(lambda: voxbox.patchgather(x, [8, 8]), repeats),
           "sliding_window_view copy", best(lambda: np.ascontiguousarray(swv(x, (8, 8))), repeats))

    def tally_numpy():
        count = np.convolve(np.ones(n - 7), np.ones(8))  # blocks covering each index of one axis
        return np.multiply.outer(count, count)

    report(f"patchtally {n}x{n}, 8x8 blocks, step 1", best(lambda: voxbox.patchtally([n, n], [8, 8]), repeats),
           "outer product of counts", best(tally_numpy, repeats))

    m = 1024 if quick else 2048
    image = np.asfortranarray(rng.random((m, m)))
    cv2 = optional("cv2")
    peer = None
    if cv2 is not None:
        c_image = np.ascontiguousarray(image)
        peer = best(lambda: cv2.boxFilter(c_image, -1, (11, 11), normalize=False,
                                          borderType=cv2.BORDER_CONSTANT), repeats)
    report(f"windowsum {m}x{m}, 11x11 window", best(lambda: voxbox.windowsum(image, 5, 5), repeats),
           "cv2.boxFilter (unnormalised)", peer)

    k = 128 if quick else 256
    a = [rng.random((k, k)) for _ in range(9)]
    sym = [(a[3 * r + c] + a[3 * c + r]) / 2 for r in range(3) for c in range(3)]
    stacked = np.stack(sym, axis=-1).reshape(k * k, 3, 3)
    report(f"eigpairfield {k}x{k} symmetric, cap 50",
           best(lambda: voxbox.eigpairfield(*sym, cap=50, tolerance=1e-10), repeats),
           "numpy.linalg.eigh, batched", best(lambda: np.linalg.eigh(stacked), repeats))

    s = 48 if quick else 64
    sigma = 5.0
    volume = np.asfortranarray(100 + 20 * np.sin(np.arange(s ** 3).reshape(s, s, s) / 500)
                               + sigma * rng.standard_normal((s, s, s)))
    skimage_restoration = optional("skimage.restoration")
    peer = None
    if skimage_restoration is not None:
        from skimage.restoration import denoise_nl_means

        peer = best(lambda: denoise_nl_means(volume, patch_size=3, patch_distance=5, h=0.8 * sigma,
                                             sigma=sigma, fast_mode=True), 1)
    report(f"voldenoise {s}^3, v 5, f 1", best(lambda: voxbox.voldenoise(volume, 5, 1, sigma), 1),
           "skimage denoise_nl_means, fast mode", peer)
    report(f"voldenoise_local {s}^3, v 5, f 1", best(lambda: voxbox.voldenoise_local(volume, 5, 1), 1),
           "skimage denoise_nl_means, fast mode", peer)

    one = np.ones((1, 1), order="F")
    calls = 2000 if quick else 20000
    ours = best(lambda: [voxbox.windowsum(one, 0, 0) for _ in range(calls)], 3) / calls
    numpy_add = best(lambda: [np.add(one, one) for _ in range(calls)], 3) / calls
    report("call overhead: windowsum on 1 element", ours, "numpy.add on 1 element", numpy_add)


if __name__ == "__main__":
    main()
