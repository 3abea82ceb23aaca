"""The site's helpers that reshape what they render: long lines wrapped to the column, the MRI report
read for its table, plot and gallery, and the intersphinx inventories the build reads instead of the web.

    build/venv-docs/bin/python -m pytest tests/docs
"""

import posixpath
import sys
import warnings
from pathlib import Path

import pytest

DOCS = Path(__file__).resolve().parents[2] / "docs"
sys.path.insert(0, str(DOCS / "_ext"))

from voxbox_sphinx.quality_report import read_report  # noqa: E402
from voxbox_sphinx.wrap import wrapped  # noqa: E402

# line -> its wrapped lines at width 40
WRAPS = {
    "short": ("int f(int a);", ["int f(int a);"]),
    "declaration, at a comma, under its parenthesis": (
        "void windowsum(const double *image, std::size_t m, double *out);",
        ["void windowsum(const double *image,", "               std::size_t m,", "               double *out);"]),
    "table, under its second column": (
        "  id:reason    A message that is long enough to wrap.",
        ["  id:reason    A message that is long", "               enough to wrap."]),
    "prose, at its indent": (
        "  A plain sentence (with a remark) that goes on past the width.",
        ["  A plain sentence (with a remark) that", "  goes on past the width."]),
    "trailing comment, continued as one": (
        "int x = 0;  // a comment that runs on beyond forty",
        ["int x = 0;  // a comment that runs on", "            // beyond forty"]),
    "no space to break at": ("x" * 50, ["x" * 50]),
    "a column too far right: the line's indent": (
        "a" * 30 + "  b c d e f g h i j k l m n",
        ["a" * 30 + "  b c d e", "f g h i j k l m n"]),
}


@pytest.mark.parametrize("name", WRAPS)
def test_wrapped(name):
    line, expected = WRAPS[name]
    assert wrapped(line, 40).splitlines() == expected


def test_wrapped_keeps_every_word_of_a_help_text():
    text = (DOCS.parent / "hosts" / "octave" / "voldenoise.m").read_text()
    assert wrapped(text, 60).split() == text.split()


def test_report_read_as_recorded():
    report = read_report(DOCS / "benchmarks" / "mri_quality_2026-12-20.txt")
    assert (report.extent, report.date) == ("181x24x12", "2026-12-20")
    assert report.header[:3] == ["noise", "method", "PSNR"]
    psnr = report.results("PSNR")
    assert psnr["voldenoise, h = sigma, Rician on"][0] == (1.0, 43.25)
    assert [level for level, _ in psnr["noisy input"]] == [1, 3, 5, 7, 9]
    itk = "ITK patch-based, Rician, sqrt(.^2 - s^2)"
    assert [level for level, _ in psnr[itk]] == [3, 5, 7, 9]  # failed at 1 %: left out
    assert "noisy input" not in report.results("cpu s")  # it has no time
    assert report.notes.startswith("load average")


# inventory -> an object the site links to, by role
LINKED = {"python": ("py:function", "callable"), "numpy": ("std:term", "array_like"),
          "scipy": ("py:function", "scipy.ndimage.gaussian_filter"), "dask": ("py:class", "dask.array.Array"),
          "distributed": ("py:class", "distributed.Client"), "nibabel": ("py:function", "nibabel.loadsave.load")}


@pytest.mark.parametrize("name", LINKED)
def test_inventory_resolves(name):
    from sphinx.util.inventory import InventoryFile
    role, target = LINKED[name]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)  # the dict and tuple forms, as Sphinx 7 gives them
        with open(DOCS / "_intersphinx" / f"{name}.inv", "rb") as f:
            uri = InventoryFile.load(f, "https://example.org", posixpath.join)[role][target][2]
    assert uri.startswith("https://example.org/") and "#" in uri
