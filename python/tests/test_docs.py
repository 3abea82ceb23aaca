"""The examples of the docstrings, the README and the documentation's pages run as written."""

import doctest
import re
import textwrap

import pytest

import voxbox
from conftest import ROOT
from voxbox import _eigpair, _patch, _smooth
from voxbox._denoise import noise, series, wrappers


@pytest.mark.parametrize("module", [_patch, _smooth, _eigpair, wrappers, noise, series], ids=lambda m: m.__name__)
def test_docstring_examples(module):
    result = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.attempted > 0 and result.failed == 0


def test_every_function_documented_and_annotated():
    for name in voxbox.__all__:
        f = getattr(voxbox, name)
        if isinstance(f, type):
            continue
        for section in ("Parameters", "Returns", "Raises", "Notes", "Examples"):
            assert section in f.__doc__, (name, section)
        assert "return" in f.__annotations__, name


@pytest.mark.parametrize("name, page", [("voxbox", "python"), ("voxbox.dask", "dask")])
def test_every_public_callable_has_a_docstring_its_api_page_shows(name, page):
    # Its own: a class's is not inherited into __doc__, and a function's docstring must be a
    # literal (a string built from parts is none): the API pages show nothing otherwise.
    module = pytest.importorskip(name)  # voxbox.dask needs dask
    public = [n for n in dir(module) if not n.startswith("_") and callable(getattr(module, n))]
    assert set(module.__all__) <= set(public)
    assert [n for n in public if not (getattr(module, n).__doc__ or "").strip()] == []
    text = (ROOT / "docs" / "api" / f"{page}.rst").read_text()
    shown = set(re.findall(r"^\.\. auto(?:function|exception|class):: ([\w.]+)$", text, re.M))
    assert sorted({f"{name}.{n}" for n in module.__all__} - shown) == []


def markdown_blocks(text):
    return re.findall(r"```python\n(.*?)```", text, re.S)


def rst_blocks(text):
    """The bodies of the ``.. code-block:: python`` directives of a page, dedented."""
    blocks = []
    for match in re.finditer(r"^( *)\.\. code-block:: python\n((?:\1 +:.*\n)*)\n", text, re.M):
        lines = []
        for line in text[match.end():].splitlines():
            if line.strip() and len(line) - len(line.lstrip()) <= len(match.group(1)):
                break
            lines.append(line)
        blocks.append(textwrap.dedent("\n".join(lines)))
    return blocks


def python_blocks(page):
    text = page.read_text()
    return markdown_blocks(text) if page.suffix == ".md" else rst_blocks(text)


# The README and the pages written by hand (the gallery's pages are made, and run, by the site's build).
PAGES = [ROOT / "README.md"] + sorted(p for p in (ROOT / "docs").rglob("*.rst") if "auto_examples" not in p.parts)


@pytest.mark.parametrize("page", [p for p in PAGES if python_blocks(p)], ids=lambda p: str(p.relative_to(ROOT)))
def test_page_python_examples_run(page, tmp_path, monkeypatch):
    blocks = python_blocks(page)
    # A page about an extra (voxbox.dask, NIfTI files) runs where that extra is installed.
    for module in sorted(set(re.findall(r"^\s*(?:import|from) (\w+)", "\n".join(blocks), re.M))):
        pytest.importorskip(module, reason=f"the page's examples need {module}")
    monkeypatch.chdir(tmp_path)
    for block in blocks:
        exec(compile(block, str(page), "exec"), {})


def test_pages_have_python_examples():
    """The README's Python section, the landing page and the guide's pages keep runnable examples."""
    assert markdown_blocks((ROOT / "README.md").read_text())
    for page in ("index", "getting_started", "guide/patches", "guide/box_sums", "guide/eigenpairs", "guide/denoising",
                 "guide/dask", "guide/control", "guide/conventions"):
        assert rst_blocks((ROOT / "docs" / f"{page}.rst").read_text()), page
