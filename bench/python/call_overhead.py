"""What a small call costs, from Python and from GNU Octave, in the same run.

    python bench/python/call_overhead.py [--toolbox build/toolbox] [--seconds 1]

Each routine on one element (the denoisers on a 4x4x4 volume with search and
block radius 1): the median time per call over repeated calls, from Python
and from octave-cli with the toolbox's modules, and Python / Octave. The
Octave side runs in a child process, one routine at a time, never beside the
Python side. This is a benchmark, not a test: nothing is asserted.
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time

import numpy as np

import voxbox

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

ONE = np.ones((1, 1), order="F")
CUBE = np.asfortranarray(np.random.default_rng(0).random((4, 4, 4)) * 100)

# name, Python call, the same call in Octave (x1: a 1 x 1 value, v: the volume)
CALLS = [
    ("patchgather, 1 element", lambda: voxbox.patchgather(ONE, [1, 1], [1, 1]),
     "patchgather (x1, [1 1], [1 1])"),
    ("patchscatter, 1 element", lambda: voxbox.patchscatter(ONE, [1, 1], [1, 1], [1, 1]),
     "patchscatter (x1, [1 1], [1 1], [1 1])"),
    ("patchtally, 1 element", lambda: voxbox.patchtally([1, 1], [1, 1], [1, 1]),
     "patchtally ([1 1], [1 1], [1 1])"),
    ("windowsum, 1 element", lambda: voxbox.windowsum(ONE, 1, 1), "windowsum (x1, 1, 1)"),
    ("eigpairfield, 1 element", lambda: voxbox.eigpairfield(*[ONE] * 9, cap=10, tolerance=1e-6),
     "[a, b, c, d] = eigpairfield (x1, x1, x1, x1, x1, x1, x1, x1, x1, [], [], [], 10, 1e-6)"),
    ("voldenoise 4x4x4, v 1, f 1", lambda: voxbox.voldenoise(CUBE, 1, 1, sigma=5.0),
     "voldenoise (v, 1, 1, 5, 0)"),
    ("voldenoise_local 4x4x4, v 1, f 1", lambda: voxbox.voldenoise_local(CUBE, 1, 1),
     "voldenoise_local (v, 1, 1, 0)"),
]


def python_per_call(call, seconds):
    """Median seconds per call over batches of calls filling about `seconds`."""
    call()
    start, count = time.perf_counter(), 0
    while time.perf_counter() - start < 0.05:
        call()
        count += 1
    batch = max(1, count // 5)
    samples = []
    end = time.perf_counter() + seconds
    while time.perf_counter() < end or len(samples) < 5:
        t0 = time.perf_counter()
        for _ in range(batch):
            call()
        samples.append((time.perf_counter() - t0) / batch)
    return statistics.median(samples)


OCTAVE_SCRIPT = """
addpath ('{toolbox}');
x1 = 1;
v = reshape (100 * rand (64, 1), 4, 4, 4);
{call};
tic; n = 0; while (toc < 0.05) {call}; n++; end
batch = max (1, floor (n / 5));
samples = [];
t_end = time () + {seconds};
while (time () < t_end || numel (samples) < 5)
  t0 = tic; for k = 1:batch {call}; end; samples(end+1) = toc (t0) / batch;
end
printf ('%.9g\\n', median (samples));
"""


def octave_per_call(toolbox, call, seconds):
    with tempfile.NamedTemporaryFile("w", suffix=".m", delete=False) as f:
        f.write(OCTAVE_SCRIPT.format(toolbox=toolbox, call=call, seconds=seconds))
    try:
        out = subprocess.run(["octave-cli", "--norc", "--quiet", f.name], check=True,
                             capture_output=True, text=True).stdout
    finally:
        os.unlink(f.name)
    return float(out.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--toolbox", default=os.environ.get("VOXBOX_TOOLBOX", os.path.join(ROOT, "build", "toolbox")),
                        help="folder of the Octave modules (default build/toolbox)")
    parser.add_argument("--seconds", type=float, default=1.0, help="time per routine and host")
    args = parser.parse_args()
    print(f"voxbox {voxbox.__version__}, NumPy {np.__version__}, {os.cpu_count()} cores")
    print(f"{'call':36s} {'Octave':>10s} {'Python':>10s} {'Python/Octave':>14s}")
    for name, call, octave_call in CALLS:
        octave = octave_per_call(args.toolbox, octave_call, args.seconds)
        python = python_per_call(call, args.seconds)
        print(f"{name:36s} {octave * 1e6:8.1f} us {python * 1e6:8.1f} us {python / octave:14.2f}")


if __name__ == "__main__":
    main()
