"""voxbox from Python: every routine on generated data, and the NIfTI command line.

    python demo/python_demo.py OUTDIR

Prints a summary and writes the NIfTI files of the command line run into
OUTDIR. The denoisers' figures come from brain_demo.py, on a real head.
"""

import os
import subprocess
import sys
import time

import numpy as np

import voxbox


def phantom(shape):
    """Nested ellipsoids, values 25 to 100 on a background of 0, over -1 .. 1 on every axis."""
    x, y, z = np.meshgrid(*(np.linspace(-1, 1, n) for n in shape), indexing="ij")
    clean = np.zeros(shape, order="F")
    for cx, cy, cz, rx, ry, rz, value in [(0, 0, 0, .9, .8, .85, 40), (0, 0, 0, .8, .7, .75, 70),
                                          (-.25, .05, 0, .12, .35, .3, 25), (.25, .05, 0, .12, .35, .3, 25),
                                          (0, -.45, .2, .15, .1, .15, 100), (.35, .45, -.3, .1, .1, .1, 55)]:
        clean[((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 + ((z - cz) / rz) ** 2 <= 1] = value
    return clean


def timed(f, *args, **kwargs):
    start = time.perf_counter()
    result = f(*args, **kwargs)
    return result, time.perf_counter() - start


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    rng = np.random.default_rng(5)
    print(f"voxbox {voxbox.__version__} from Python; files go to {outdir}")

    image = np.asfortranarray(rng.random((512, 512)))
    p, t = timed(voxbox.patchgather, image, [8, 8], [4, 4])
    back = voxbox.patchscatter(p, image.shape, [8, 8], [4, 4]) / voxbox.patchtally(image.shape, [8, 8], [4, 4])
    print(f"patchgather 512x512, 8x8 blocks, step 4: {p.shape[0]} x {p.shape[1]} patches in {t * 1e3:.1f} ms; "
          f"scatter / tally gives the image back: {np.allclose(back, image)}")

    sums, t = timed(voxbox.windowsum, image, 5, 5)
    counts = voxbox.windowsum(np.ones(image.shape), 5, 5)
    print(f"windowsum 512x512, 11x11 windows: {t * 1e3:.1f} ms; local mean range "
          f"{(sums / counts).min():.3f} .. {(sums / counts).max():.3f}")

    # A field of symmetric matrices with a known dominant axis, (1, 2, 2)/3 with eigenvalue 9.
    axis = np.array([1.0, 2.0, 2.0]) / 3
    matrix = 9 * np.outer(axis, axis) + np.eye(3)
    a = [np.full((300, 300), matrix[r, c]) + 1e-3 * rng.standard_normal((300, 300))
         for r in range(3) for c in range(3)]
    (vx, vy, vz, value), t = timed(voxbox.eigpairfield, *a, cap=100, tolerance=1e-12)
    print(f"eigpairfield 300x300 field: {t * 1e3:.1f} ms; median eigenvalue {np.median(value):.4f} (10 expected), "
          f"median |v . axis| {np.median(np.abs(vx * axis[0] + vy * axis[1] + vz * axis[2])):.6f}")

    sigma = 5.0
    clean = phantom((64, 64, 48))
    noisy = clean + sigma * rng.standard_normal(clean.shape)
    psnr = lambda v: 10 * np.log10(100 ** 2 / np.mean((v - clean) ** 2))  # noqa: E731
    blockwise, t1 = timed(voxbox.voldenoise, noisy, 5, 1, sigma)
    local, t2 = timed(voxbox.voldenoise_local, noisy, 5, 1)
    print(f"voldenoise 64x64x48 phantom, sigma {sigma:g}: PSNR {psnr(noisy):.2f} -> {psnr(blockwise):.2f} dB "
          f"({t1:.2f} s); voldenoise_local: {psnr(local):.2f} dB ({t2:.2f} s)")
    chunked(noisy, local, outdir)

    try:
        import nibabel as nib
    except ImportError:
        print("command line: skipped (nibabel is not installed)")
        return
    source, target = os.path.join(outdir, "noisy.nii.gz"), os.path.join(outdir, "denoised.nii.gz")
    nib.save(nib.Nifti1Image(noisy.astype(np.float32), np.diag([1.2, 1.2, 2.0, 1.0])), source)
    command = [sys.executable, "-m", "voxbox", "denoise", source, target, "--search-radius", "3"]
    print("command line: " + " ".join(["python3"] + command[1:]))
    run = subprocess.run(command, capture_output=True, text=True)
    print("  " + (run.stdout or run.stderr).strip())


def chunked(noisy, local, outdir):
    """voldenoise_local through voxbox.dask on two worker processes, via a Zarr store."""
    try:
        import dask.array as da
        import distributed
        import voxbox.dask
    except ImportError:
        print("voxbox.dask: skipped (dask, distributed or zarr is not installed)")
        return
    store = os.path.join(outdir, "denoised.zarr")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster):
        lazy = voxbox.dask.voldenoise_local(da.from_array(noisy, chunks=(32, 32, 24)), 5, 1)
        start = time.perf_counter()
        lazy.to_zarr(store, overwrite=True)
        seconds = time.perf_counter() - start
    same = np.array_equal(da.from_zarr(store).compute(), local)
    print(f"voxbox.dask: voldenoise_local in {lazy.npartitions} chunks on 2 worker processes into "
          f"{store}: {seconds:.2f} s; identical to the in-memory call: {same}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "demo", "python"))
