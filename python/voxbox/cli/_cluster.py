"""The dask.distributed client of a chunked run: a local cluster, or a running scheduler.

The local cluster listens on the loopback address only and serves no HTTP
at all unless asked (--dashboard): then the scheduler's dashboard, on the
loopback address and a free port, its link printed on stderr. Its worker processes
start with SIGINT ignored and log nothing (the failures of tasks reach this
process): Ctrl-C in a terminal reaches the whole process group, and the run
stops from this process, which closes the cluster. This process's
dask.distributed logs are silenced too, so that a failed or stopped run ends
with one line.
"""

from __future__ import annotations

import contextlib
import logging
import os
import signal
import sys
from typing import Optional

from ._common import Refused, reason

LOOPBACK = "127.0.0.1"
CONNECT_TIMEOUT = "5s"
# The workers' log level: what they say about the tasks and scheduler of a stopped run is noise.
_WORKER_LOGGING = "DASK_LOGGING__DISTRIBUTED"


def import_distributed():
    try:
        import distributed
    except ImportError:
        raise Refused("--workers and --scheduler need dask.distributed: "
                      "pip install \"voxbox[dask]\"") from None
    return distributed


def check_address(address: str) -> None:
    """Refuses, without connecting, a scheduler address that names no host and port."""
    from distributed.comm import get_address_host_port

    try:
        _, port = get_address_host_port(address)
    except ValueError as e:  # no scheme dask.distributed knows, no port, a port that is no number
        raise Refused(f"--scheduler {address}: cannot connect ({reason(e)})") from None
    if not 0 < port < 65536:
        raise Refused(f"--scheduler {address}: cannot connect (port {port} is not 1 to 65535)")


def check_dashboard() -> None:
    try:
        import bokeh  # noqa: F401
    except ImportError:
        raise Refused("--dashboard needs bokeh: pip install bokeh") from None


def _silence() -> None:
    # What goes wrong reaches the run as an exception, told in one line; the client's and
    # the cluster's own logs (lost connections, a stopped run's closing) would repeat it.
    # Some of distributed's loggers have levels of their own, so each is set.
    for name in ["distributed", "tornado", "asyncio", *logging.root.manager.loggerDict]:
        if name.split(".")[0] in ("distributed", "tornado", "asyncio"):
            logging.getLogger(name).setLevel(logging.CRITICAL + 1)


def _cluster_spec(distributed, workers: int, dashboard: bool) -> dict:
    """LocalCluster's cluster of single-threaded worker processes on the loopback address, of
    the nodes that serve no HTTP without a dashboard."""
    from ._cluster_nodes import QuietScheduler, QuietWorker

    common = dict(host=LOOPBACK, protocol="tcp://", security=distributed.Security())
    scheduler = {"cls": QuietScheduler,
                 "options": dict(common, port=0, dashboard=dashboard,
                                 dashboard_address=f"{LOOPBACK}:0" if dashboard else None)}
    worker = {"cls": distributed.Nanny,
              "options": dict(common, nthreads=1, worker_class=QuietWorker, dashboard=False,
                              dashboard_address=None, silence_logs=logging.WARN,
                              memory_limit=1 / workers)}  # a share of the memory, as LocalCluster's
    return dict(scheduler=scheduler, workers={k: worker for k in range(workers)}, worker=worker,
                security=common["security"], silence_logs=logging.WARN)


def _local_cluster(distributed, workers: int, dashboard: bool):
    # Both inherited by the worker processes as they are spawned.
    handler = signal.signal(signal.SIGINT, signal.SIG_IGN)
    logging_level = os.environ.get(_WORKER_LOGGING)
    os.environ[_WORKER_LOGGING] = "critical"
    try:
        return distributed.SpecCluster(**_cluster_spec(distributed, workers, dashboard))
    finally:
        signal.signal(signal.SIGINT, handler)
        if logging_level is None:
            del os.environ[_WORKER_LOGGING]
        else:
            os.environ[_WORKER_LOGGING] = logging_level


def _connect(distributed, address: str):
    try:
        return distributed.Client(address, timeout=CONNECT_TIMEOUT)
    except (OSError, TimeoutError, ValueError, TypeError) as e:  # unreachable, or no address
        raise Refused(f"--scheduler {address}: cannot connect ({reason(e)})") from None


@contextlib.contextmanager
def scheduler(workers: Optional[int], address: Optional[str], dashboard: bool = False):
    """A dask.distributed client for --workers or --scheduler, else None (dask's local threads)."""
    if workers is None and address is None:
        yield None
        return
    distributed = import_distributed()
    _silence()
    with contextlib.ExitStack() as stack:
        if address is None:
            cluster = stack.enter_context(_local_cluster(distributed, workers, dashboard))
            client = stack.enter_context(distributed.Client(cluster))
            if dashboard:
                print(f"voxbox: dashboard at {client.dashboard_link}", file=sys.stderr)
        else:
            client = stack.enter_context(_connect(distributed, address))
        yield client
