"""The workload definitions of workloads.json, as plain dicts."""
import json
import os

PATH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "workloads.json")


def load(quick=False, only=()):
    """{routine: [case, ...]} in file order; 'quick' fields replace the full ones when asked."""
    with open(PATH) as f:
        table = json.load(f)
    routines = [r for r in table if not r.startswith("_")]
    unknown = set(only) - set(routines)
    if unknown:
        raise SystemExit(f"unknown workload(s) {', '.join(sorted(unknown))}; known: {', '.join(routines)}")
    out = {}
    for routine in routines:
        if only and routine not in only:
            continue
        cases = []
        for case in table[routine]:
            case = dict(case)
            shrink = case.pop("quick", {})
            if quick:
                case.update(shrink)
            cases.append(case)
        out[routine] = cases
    return out
