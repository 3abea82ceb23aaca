"""One module per routine; workload(session, case) times one case of workloads.json."""
