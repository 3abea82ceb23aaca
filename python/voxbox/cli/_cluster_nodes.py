"""The scheduler and worker of the command line's local cluster: no HTTP server without a
dashboard.

dask.distributed's scheduler and workers start their web application (logs, call stacks,
the event stream, a proxy) on a port of their own even when no dashboard was asked for,
readable by any local user. These serve HTTP only for a dashboard address. A module of
its own: the worker processes import the worker's class by this name.
"""

from __future__ import annotations

from distributed import Scheduler, Worker


class _WithoutDashboardNoHttp:
    def start_http_server(self, routes, dashboard_address, *args, **kwargs):
        if dashboard_address is not None:
            super().start_http_server(routes, dashboard_address, *args, **kwargs)


class QuietScheduler(_WithoutDashboardNoHttp, Scheduler):
    pass


class QuietWorker(_WithoutDashboardNoHttp, Worker):
    pass
