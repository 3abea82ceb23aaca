"""Speed-up of the threaded routines by thread count, on the T1 head, whole and a 128^3 crop.

    python bench/threads/thread_scaling.py [--counts 1,2,4,8,all] [--repeat 3] [--sizes crop,whole]
    taskset -c 0,1 python bench/threads/thread_scaling.py --busy

Each routine's median time at each thread count (threads=), its speed-up over one thread,
and OpenCV's own threading (cv2.setNumThreads) on its 2-D non-local means over the same
slices, the one peer with a thread count (NumPy, SciPy and scikit-image run these on one
thread). Every count must give the bits of one thread: a difference ends the run. --busy
counts the threads of this process that work during a denoiser call of the default count
(the CPUs it may run on), sampled every 50 ms. This is a benchmark, not a test.
The head is Debian's mricron-data T1 (bench/mri/mri_data.py).
"""

import argparse
import os
import statistics
import sys
import threading
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "mri"))

import mri_data  # noqa: E402
import voxbox  # noqa: E402

SIGMA = 8.0  # noise of the noisy head, about 3 % of its range


def field(volume):
    """A 3x3 symmetric field from the head's gradients (an M x N field: M the first extent),
    positive definite through a small diagonal lift."""
    g = np.gradient(volume)
    m = volume.shape[0]
    entries = [[a * b for b in g] for a in g]
    for k in range(3):
        entries[k][k] = entries[k][k] + 1.0
    return [np.asfortranarray(entries[i][j].reshape(m, -1, order="F")) for i in range(3) for j in range(3)]


def routines(volume):
    """name -> call(threads) for each threaded routine on this volume."""
    noisy = mri_data.rician(volume, SIGMA, 1)
    entries = field(volume)
    block, step = [5, 5, 5], [5, 5, 5]
    patches = voxbox.patchgather(volume, block, step)
    return {
        "voldenoise v5 f1 Rician": lambda t: voxbox.voldenoise(noisy, 5, 1, SIGMA, True, threads=t),
        "voldenoise_local v5 f1 Rician": lambda t: voxbox.voldenoise_local(noisy, 5, 1, True, threads=t),
        "eigpairfield warm start": lambda t: voxbox.eigpairfield(*entries, cap=100, tolerance=1e-10,
                                                                 threads=t),
        "patchgather 5^3 step 5": lambda t: voxbox.patchgather(volume, block, step, threads=t),
        "patchscatter 5^3 step 5": lambda t: voxbox.patchscatter(patches, volume.shape, block, step,
                                                                 threads=t),
    }


def opencv_rows(volume):
    """OpenCV's 2-D non-local means slice by slice, by cv2.setNumThreads, or None without it."""
    try:
        import cv2
    except ImportError:
        return None
    slices = [np.ascontiguousarray(s) for s in
              np.clip(mri_data.rician(volume, SIGMA, 1), 0, 255).astype(np.uint8).transpose(2, 0, 1)]

    def call(threads):
        cv2.setNumThreads(threads)
        return [cv2.fastNlMeansDenoising(s, None, h=SIGMA, templateWindowSize=3, searchWindowSize=11)
                for s in slices]
    return call


def median_seconds(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def same_bits(a, b):
    a = a if isinstance(a, tuple) else (a,)
    b = b if isinstance(b, tuple) else (b,)
    return all(np.asarray(x).tobytes() == np.asarray(y).tobytes() for x, y in zip(a, b))


def scaling(name, call, counts, repeat, check=True):
    base, want = median_seconds(lambda: call(1), repeat)
    cells = [f"{base:7.2f} s"]
    for t in counts[1:]:
        seconds, got = median_seconds(lambda: call(t), repeat)
        if check and not same_bits(got, want):
            raise SystemExit(f"{name}: {t} threads changed the bits")
        cells.append(f"{base / seconds:5.2f}x")
    print(f"| {name} | " + " | ".join(cells) + " |", flush=True)


def cpu_times():
    """CPU seconds of each thread of this process, by thread id."""
    ticks = os.sysconf("SC_CLK_TCK")
    times = {}
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            times[tid] = (int(fields[11]) + int(fields[12])) / ticks
        except OSError:
            pass  # the thread ended
    return times


def busy(call):
    """The most threads that worked in one 50 ms sample (above a quarter of it) during call()."""
    done = threading.Event()
    worker = threading.Thread(target=lambda: (call(), done.set()))
    most, before = 0, cpu_times()
    worker.start()
    while not done.wait(0.05):
        now = cpu_times()
        most = max(most, sum(now[t] - before.get(t, 0.0) > 0.0125 for t in now))
        before = now
    worker.join()
    return most


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--counts", default="1,2,4,8,all",
                        help="thread counts, 'all' the CPUs this process may run on (default 1,2,4,8,all)")
    parser.add_argument("--repeat", type=int, default=3, help="calls per count; the median is shown")
    parser.add_argument("--sizes", default="crop,whole", help="crop (128^3), whole, or both")
    parser.add_argument("--busy", action="store_true", help="count the busy threads of one call")
    args = parser.parse_args()

    allowed = len(os.sched_getaffinity(0))
    head = mri_data.load_head()
    if args.busy:
        noisy = mri_data.rician(mri_data.central_crop(head, (128, 128, 128)), SIGMA, 1)
        print(f"{allowed} CPUs allowed; busy threads at most: "
              f"{busy(lambda: voxbox.voldenoise(noisy, 5, 1, SIGMA, True))}")
        return
    counts = sorted({allowed if c == "all" else int(c) for c in args.counts.split(",")})
    print(f"{os.cpu_count()} CPUs, {allowed} allowed; median of {args.repeat}; speed-up over one thread")
    for size in args.sizes.split(","):
        volume = mri_data.central_crop(head, (128, 128, 128)) if size == "crop" else head
        print(f"\n{size}: {'x'.join(map(str, volume.shape))}\n")
        print("| routine | 1 thread | " + " | ".join(f"{t} threads" for t in counts[1:]) + " |")
        print("|---" * (len(counts) + 1) + "|")
        for name, call in routines(volume).items():
            scaling(name, call, counts, args.repeat)
        peer = opencv_rows(volume)
        if peer is not None:
            scaling("OpenCV fastNlMeansDenoising, by slice", peer, counts, args.repeat, check=False)


if __name__ == "__main__":
    main()
