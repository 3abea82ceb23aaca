"""The one table of a run, in Markdown: times, ratios, scores and checks."""
from .contenders import COPY, FLOOR, OURS, REFERENCE

COLUMNS = ["workload", "contender", "runs in", "ms", "ours / this", "x copy", "x floor", "PSNR dB", "SSIM",
           "check / note"]


def number(x):
    if x is None:
        return ""
    if x >= 100:
        return f"{x:.0f}"
    if x >= 10:
        return f"{x:.1f}"
    if x >= 0.01:
        return f"{x:.2f}"
    return f"{x:.1e}"


def ratio(a, b):
    return a / b if a is not None and b else None


def rows_of(title, contenders):
    ours = next((c for c in contenders if c.role == OURS), None)
    ours_best = ours.best if ours is not None else None
    copy = next((c.best for c in contenders if c.role == COPY), None)
    floor = {c.host: c.best for c in contenders if c.role == FLOOR}
    for c in contenders:
        best = c.best
        if c.role == REFERENCE:
            ms = "-"
        elif c.error:
            ms = "error"
        else:
            ms = ("~" if c.scale != 1.0 else "") + number(best * 1e3)
        against_ours = None if c.role in (OURS, REFERENCE) else ratio(ours_best, best)
        against_floor = ratio(best, floor.get(c.host)) if c.role == OURS else None
        yield [title, c.label, c.host if c.role != REFERENCE else "", ms, number(against_ours),
               number(ratio(best, copy)), number(against_floor),
               f"{c.psnr:.2f}" if c.psnr is not None else "", f"{c.ssim:.3f}" if c.ssim is not None else "",
               "; ".join(filter(None, [c.check, c.note, c.error]))]
        title = ""


def print_table(groups, out):
    lines = [COLUMNS, ["---"] * 3 + ["--:"] * 6 + ["---"]]
    for title, contenders in groups:
        lines += rows_of(f"**{title}**", contenders)
    for line in lines:
        print("| " + " | ".join(line) + " |", file=out)
