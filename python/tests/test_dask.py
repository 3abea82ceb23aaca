"""voxbox.dask: the bits of the in-memory calls for any chunking and any worker count.

Most cases run on dask's synchronous scheduler (the bits do not depend on
the scheduler); those marked slow start a LocalCluster of worker processes.
"""

import inspect
import os
import signal
import time
import warnings

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
dask = pytest.importorskip("dask")

import voxbox  # noqa: E402
import voxbox.dask as vd  # noqa: E402
from voxbox.dask import _plan  # noqa: E402
from conftest import bits  # noqa: E402
from huge import zeros_unbacked  # noqa: E402

SHAPE = (24, 20, 18)


@pytest.fixture(autouse=True)
def synchronous(request):
    if request.node.get_closest_marker("slow"):  # these run on their own cluster
        yield
        return
    with dask.config.set(scheduler="synchronous"):
        yield


@pytest.fixture(scope="module")
def volume():
    rng = np.random.default_rng(7)
    x, y, _ = np.indices(SHAPE)
    clean = np.where(x < 12, 40.0, 70.0)
    clean[(x + y) < 6] = 0.5  # a dark corner: centres that do not search
    return np.abs(clean + 6 * rng.standard_normal(SHAPE))


def same(lazy, eager):
    return np.array_equal(bits(np.asarray(lazy)), bits(eager))


# ---- windowsum and eigpairfield ------------------------------------------------------------

@pytest.mark.parametrize("chunks", [(1, 1), (5, 7), (23, 1), (1, 17), (23, 17), (9, 4)])
def test_windowsum_any_chunking(chunks):
    rng = np.random.default_rng(1)
    image = rng.standard_normal((23, 17)) * 1e3
    image[3, 4] = np.nan
    for radii in [(3, 2), (0, 0), (40, 1.7)]:
        lazy = vd.windowsum(da.from_array(image, chunks=chunks), *radii)
        assert same(lazy.compute(), voxbox.windowsum(image, *radii)), radii


@pytest.mark.parametrize("image", [np.arange(7.0), np.array(3.0), np.ones((5, 0)),
                                   np.arange(12, dtype=np.int16).reshape(3, 4, 1),
                                   (np.arange(6.0) + 2j).reshape(2, 3)])
def test_windowsum_shapes_and_classes_as_in_memory(image):
    lazy = vd.windowsum(da.from_array(image, chunks=2), 1, 1).compute()
    eager = voxbox.windowsum(image, 1, 1)
    assert lazy.shape == eager.shape and same(lazy, eager)


@pytest.mark.parametrize("chunks", [(1, 1), (4, 3), (13, 11), (5, 11)])
def test_eigpairfield_warm_and_explicit_starts(chunks):
    rng = np.random.default_rng(2)
    a = [rng.standard_normal((13, 11)) for _ in range(9)]
    a[0][2, 3] = np.nan  # carried down its column by the warm start
    s = [rng.standard_normal((13, 11)) for _ in range(3)]
    lazy = [da.from_array(v, chunks=chunks) for v in a]
    for starts in ([], s):
        eager = voxbox.eigpairfield(*a, *starts, cap=30, tolerance=1e-9)
        out = vd.eigpairfield(*lazy, *starts, cap=30, tolerance=1e-9)
        assert all(same(o, e) for o, e in zip(dask.compute(*out), eager))
        if not starts:
            assert out[0].chunks[0] == (13,)  # whole columns for the warm start
        else:
            assert out[0].chunks == lazy[0].chunks


def test_eigpairfield_reads_the_first_page_of_larger_inputs():
    rng = np.random.default_rng(3)
    a = [rng.standard_normal((6, 5, 2)) for _ in range(8)] + [rng.standard_normal(40)]
    eager = voxbox.eigpairfield(*a, cap=20, tolerance=0)
    out = vd.eigpairfield(*[da.from_array(v, chunks=3) for v in a], cap=20, tolerance=0)
    assert all(same(o, e) for o, e in zip(dask.compute(*out), eager))


# ---- the denoisers ---------------------------------------------------------------------------

DENOISERS = [
    ("voldenoise", dict(search_radius=2, block_radius=1, sigma=6.0)),
    ("voldenoise", dict(search_radius=1, block_radius=2, sigma=9.0, rician=True)),
    ("voldenoise_local", dict(search_radius=2, block_radius=1)),
    ("voldenoise_local", dict(search_radius=1, block_radius=1, rician=True)),
    ("voldenoise_grouped", dict(sigma=6.0, search_radius=2, group_size=8)),  # the default pilot
    ("voldenoise_grouped", dict(sigma=6.0, rician=True, block_size=3, step=3, search_radius=1,
                                pilot=np.full(SHAPE, 50.0))),  # every block ties: groups by corner
]
# Borders through slabs (8 over 18 slices) and blocks, odd sizes, whole axes.
CHUNKINGS = [(7, 9, 11), (24, 20, 9), (13, 20, 18), (24, 20, 18), (9, 7, 18)]


@pytest.mark.parametrize("routine,params", DENOISERS)
@pytest.mark.parametrize("chunks", CHUNKINGS)
def test_denoisers_any_chunking(volume, routine, params, chunks):
    eager = getattr(voxbox, routine)(volume, **params)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vd.ChunkingWarning)  # the Rician local halo is 9
        lazy = getattr(vd, routine)(da.from_array(volume, chunks=chunks), **params)
    assert same(lazy.compute(), eager)


@pytest.mark.parametrize("routine,params", DENOISERS[:4:2])
def test_denoisers_on_slices_and_single_voxel_halos(volume, routine, params):
    # A 2-D volume is one slice; with v = f = 0 the halo is one voxel, so
    # chunks of one slice are kept as they are.
    flat = volume[:, :, 4]
    eager = getattr(voxbox, routine)(flat, **params)
    assert same(getattr(vd, routine)(da.from_array(flat, chunks=(5, 7)), **params).compute(), eager)
    tiny = dict(params, search_radius=0, block_radius=0)
    eager = getattr(voxbox, routine)(volume, **tiny)
    with warnings.catch_warnings():
        warnings.simplefilter("error", vd.ChunkingWarning)
        lazy = getattr(vd, routine)(da.from_array(volume, chunks=(24, 20, 1)), **tiny)
    assert lazy.chunks[2] == (1,) * 18
    assert same(lazy.compute(), eager)


def test_thin_chunks_are_merged_and_said_so(volume):
    params = dict(search_radius=2, block_radius=1, sigma=6.0)  # halo 4
    with pytest.warns(vd.ChunkingWarning, match="at least 4 voxels"):
        lazy = vd.voldenoise(da.from_array(volume, chunks=(24, 3, 1)), **params)
    assert lazy.chunks[1:] == ((6, 6, 6, 2), (4, 4, 4, 4, 2))
    assert same(lazy.compute(), voxbox.voldenoise(volume, **params))


def test_lowered_region_limit_splits_chunks_and_keeps_the_bits(volume, monkeypatch):
    params = dict(search_radius=1, block_radius=1)  # halo 4
    halo = 4
    monkeypatch.setattr(_plan, "REGION_VOXEL_LIMIT", 3000)
    lazy = vd.voldenoise_local(da.from_array(volume, chunks=SHAPE), **params)
    assert lazy.npartitions > 1
    widest = [_plan._region_extent(c, n, halo, e) for c, n, e in zip(lazy.chunks, SHAPE, (1, 1, 0))]
    assert np.prod(widest) < 3000
    assert same(lazy.compute(), voxbox.voldenoise_local(volume, **params))
    monkeypatch.setattr(_plan, "REGION_VOXEL_LIMIT", 500)  # below one 9x9x9 region
    with pytest.raises(voxbox.VoxboxError) as refused:
        vd.voldenoise_local(da.from_array(volume, chunks=SHAPE), **params)
    assert refused.value.identifier == "voldenoise_local:haloTooLarge"
    assert refused.value.message.startswith("The halo of 4 voxels leaves no chunking")


def test_chunk_plan_arithmetic():
    assert _plan._merge_thin([1, 1, 5, 2, 9, 1], 4) == [7, 11, 1]
    assert _plan._merge_thin([7, 7, 7, 3], 4) == [7, 7, 7, 3]
    assert _plan._merge_thin([3], 4) == [3]
    assert _plan._split([10, 3], 4) == [4, 3, 3, 3]
    assert _plan.region_bounds(5, 9, 20, 2, True) == (2, 11)
    assert _plan.region_bounds(5, 9, 20, 2, False) == (3, 11)
    assert _plan.region_bounds(0, 20, 20, 9, True) == (0, 20)


@pytest.mark.parametrize("routine,params", DENOISERS[1:3] + DENOISERS[4:])
@pytest.mark.parametrize("chunks", [(7, 9, 11), (24, 20, 18)])
def test_masks_give_the_in_memory_bits(volume, routine, params, chunks):
    mask = np.zeros(SHAPE, dtype=bool)
    mask[3:9, 11:15, 2:6] = True  # one corner of the volume: chunks outside its box are copied
    mask[5, 12, 3] = False
    eager = getattr(voxbox, routine)(volume, **params, mask=mask)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vd.ChunkingWarning)
        lazy = getattr(vd, routine)(da.from_array(volume, chunks=chunks), **params,
                                    mask=da.from_array(mask.astype(np.uint8), chunks=(5, 5, 5)))
    assert same(lazy.compute(), eager)
    empty = getattr(vd, routine)(da.from_array(volume, chunks=chunks), **params, mask=np.zeros(SHAPE))
    assert same(empty.compute(), volume)
    with pytest.raises(voxbox.VoxboxError) as refused:
        getattr(vd, routine)(da.from_array(volume), **params, mask=np.ones(SHAPE[:2]))
    assert refused.value.identifier == f"{routine}:maskMismatch"


@pytest.mark.parametrize("chunks", [(7, 9, 11), (24, 20, 18)])
@pytest.mark.parametrize("masked", [False, True], ids=["whole", "masked"])
def test_the_noise_map_has_the_in_memory_bits(volume, chunks, masked):
    if "noise_map" not in inspect.signature(voxbox.voldenoise_local).parameters:
        pytest.skip("this build's voldenoise_local gives no noise map")
    mask = np.zeros(SHAPE, dtype=bool)
    mask[3:9, 11:15, 2:6] = True  # chunks outside its box have no noise
    mask = mask if masked else None
    eager = voxbox.voldenoise_local(volume, 1, 1, True, mask=mask, noise_map=True)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", vd.ChunkingWarning)
        lazy = vd.voldenoise_local(da.from_array(volume, chunks=chunks), 1, 1, True, mask=mask,
                                   noise_map=True)
    assert all(same(a, b) for a, b in zip(dask.compute(*lazy), eager))
    assert eager[1].max() > 0
    nothing = vd.voldenoise_local(da.from_array(volume), 1, 1, True, mask=np.zeros(SHAPE), noise_map=True)
    assert same(nothing[0].compute(), volume) and not nothing[1].compute().any()
    with pytest.raises(voxbox.VoxboxError) as refused:
        vd.voldenoise_local(da.from_array(volume), 1, 1, False, noise_map=True)
    assert refused.value.identifier == "voldenoise_local:noiseMapNeedsRician"


@pytest.mark.parametrize("pilot_chunks", [None, (5, 20, 7)], ids=["numpy", "dask"])
def test_a_grouped_pilot_is_served_in_the_volumes_chunks(volume, pilot_chunks):
    pilot = np.round(volume, -1) + 1  # ties among blocks, and no voxel of the default's
    eager = voxbox.voldenoise_grouped(volume, 6.0, pilot=pilot, search_radius=1, block_size=3)
    given = pilot if pilot_chunks is None else da.from_array(pilot, chunks=pilot_chunks)
    lazy = vd.voldenoise_grouped(da.from_array(volume, chunks=(7, 9, 11)), 6.0, pilot=given, search_radius=1,
                                 block_size=3)
    assert same(lazy.compute(), eager)
    # A lazy pilot is checked chunk by chunk, when computed.
    spoilt = pilot.copy()
    spoilt[20, 3, 15] = np.nan
    lazy = vd.voldenoise_grouped(da.from_array(volume, chunks=(7, 9, 11)), 6.0, search_radius=1, block_size=3,
                                 pilot=da.from_array(spoilt, chunks=pilot_chunks or (24, 20, 18)))
    with pytest.raises(voxbox.VoxboxError) as refused:
        lazy.compute()
    assert refused.value.identifier == "voldenoise_grouped:pilotNotFinite"


def test_chunks_receive_halo_slices_and_the_graph_grows_with_the_chunks(volume):
    # Per chunk: one call and at most 26 slices of its neighbours; a slice is no wider than the
    # halo (4, and 5 where the origin moves down to even) across the chunk's faces.
    lazy = vd.voldenoise(da.from_array(volume, chunks=(8, 10, 6)), 2, 1, 6.0)
    graph = dict(lazy.__dask_graph__())
    pieces = [v for k, v in graph.items() if isinstance(k, tuple) and "region-piece" in k[0]]
    assert len(pieces) <= 26 * lazy.npartitions
    for task in pieces:  # (the slicing, the block); the slicing carries its cut
        assert min(c.stop - c.start for c in task[0].args[0]) <= 5
    assert same(lazy.compute(), voxbox.voldenoise(volume, 2, 1, 6.0))


def test_refusals_come_before_any_work():
    def never(_):
        raise AssertionError("a chunk was computed")

    lazy = da.ones(SHAPE, chunks=8).map_blocks(never, dtype=float)
    cases = [
        (lambda: vd.voldenoise(lazy, 2, 1, -1.0), "voldenoise:invalidNoiseLevel"),
        (lambda: vd.voldenoise(lazy, 2, 1, True), "voldenoise:invalidNoiseLevel"),  # a bool is no number
        (lambda: vd.voldenoise_local(lazy, 2, 1, 1.0), "voldenoise_local:invalidRicianSwitch"),
        (lambda: vd.windowsum(lazy[:, :, 0], False, 1), "windowsum:radiusNotScalar"),
        (lambda: vd.voldenoise_local(lazy.astype(complex), 2, 1), "voldenoise_local:invalidVolume"),
        (lambda: vd.voldenoise_local(da.ones((2, 2, 2, 2)), 1, 1), "voldenoise_local:tooManyDimensions"),
        (lambda: vd.voldenoise_local(lazy, 2, 60), "voldenoise_local:blockTooLarge"),
        (lambda: vd.windowsum(lazy, 1, 1), "windowsum:tooManyDimensions"),
        (lambda: vd.windowsum(lazy[:, :, 0], [1, 2], 1), "windowsum:radiusNotScalar"),
        (lambda: vd.eigpairfield(*[lazy[:, :, 0]] * 8, lazy[:3, :3, 0], cap=5, tolerance=0),
         "eigpairfield:tooFewElements"),
    ]
    unknown = lazy[lazy[:, 0, 0] > 0]  # chunk sizes NaN until computed
    cases += [(lambda r=r: getattr(vd, r)(unknown, 2, 1, **({"sigma": 1.0} if r == "voldenoise" else {})),
               f"{r}:unknownChunkSizes") for r in ("voldenoise", "voldenoise_local")]
    cases += [(lambda: vd.voldenoise_grouped(lazy, 0.0), "voldenoise_grouped:invalidNoiseLevel"),
              (lambda: vd.voldenoise_grouped(lazy, 1.0, pilot=lazy[:, :, :4]), "voldenoise_grouped:invalidPilot"),
              (lambda: vd.voldenoise_grouped(lazy, 1.0, pilot=lazy, step=5), "voldenoise_grouped:invalidStep"),
              (lambda: vd.voldenoise_grouped(unknown, 1.0), "voldenoise_grouped:unknownChunkSizes")]
    cases += [(lambda: vd.windowsum(unknown[:, :, 0], 1, 1), "windowsum:unknownChunkSizes"),
              (lambda: vd.eigpairfield(*[unknown[:, :, 0]] * 9, cap=5, tolerance=0),
               "eigpairfield:unknownChunkSizes")]
    for call, identifier in cases:
        with pytest.raises(voxbox.VoxboxError) as refused:
            call()
        assert refused.value.identifier == identifier
    with pytest.raises(TypeError, match="voldenoise\\(\\) missing required argument: 'sigma'"):
        vd.voldenoise(lazy, 2, 1)
    with pytest.raises(TypeError, match="voldenoise_grouped\\(\\) missing required argument: 'sigma'"):
        vd.voldenoise_grouped(lazy)
    with pytest.raises(TypeError, match="noise_map must be True or False"):
        vd.voldenoise_local(lazy, 2, 1, True, noise_map=1)


def test_volumes_beyond_the_in_memory_limit_are_accepted_lazily():
    big = da.zeros((2048, 1024, 1024), chunks=(512, 512, 256))  # 2^31 voxels
    with pytest.raises(voxbox.VoxboxError) as refused:
        voxbox.voldenoise(zeros_unbacked(big.shape), 1, 1, 1.0)
    assert refused.value.identifier == "voldenoise:volumeTooLarge"
    lazy = vd.voldenoise(big, 1, 1, 1.0)
    assert lazy.shape == big.shape and lazy.chunks == big.chunks


# ---- on a cluster of worker processes ---------------------------------------------------------

distributed = pytest.importorskip("distributed")


def _cluster(workers):
    return distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                    dashboard_address=None, memory_limit="2GB")


@pytest.mark.slow
@pytest.mark.parametrize("workers", [1, 2])
def test_on_worker_processes(volume, workers):
    with _cluster(workers) as cluster, distributed.Client(cluster) as client:
        for routine, params in DENOISERS[1:]:
            lazy = getattr(vd, routine)(da.from_array(volume, chunks=(7, 9, 11)), **params)
            out = client.compute(lazy).result()
            assert same(out, getattr(voxbox, routine)(volume, **params)), routine
        image = volume[:, :, 0]
        out = client.compute(vd.windowsum(da.from_array(image, chunks=(5, 7)), 2, 3)).result()
        assert same(out, voxbox.windowsum(image, 2, 3))


@pytest.mark.slow
def test_a_killed_worker_is_replaced_and_the_bits_stay(volume):
    params = dict(search_radius=2, block_radius=1, rician=True)
    eager = voxbox.voldenoise_local(volume, **params)
    with _cluster(2) as cluster, distributed.Client(cluster) as client:
        lazy = vd.voldenoise_local(da.from_array(volume, chunks=(7, 9, 11)), **params)
        held = client.persist(lazy)
        keys = {str(f.key) for f in distributed.futures_of(held)}
        # Wait until a worker holds finished chunks, then kill that worker's process.
        deadline = time.time() + 120
        victim = None
        while victim is None and time.time() < deadline:
            for address, held_keys in client.has_what().items():
                if keys & {str(k) for k in held_keys}:  # keys are tuples in newer releases
                    victim = address
            time.sleep(0.05)
        assert victim is not None
        pid = client.run(os.getpid, workers=[victim])[victim]
        os.kill(pid, signal.SIGKILL)
        out = client.compute(held).result()
    assert same(out, eager)
