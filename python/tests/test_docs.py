"""The examples of the docstrings and of the README's Python section run as written."""

import doctest
import re

import pytest

import voxbox
from conftest import ROOT
from voxbox import _denoise, _eigpair, _patch, _smooth


@pytest.mark.parametrize("module", [_patch, _smooth, _eigpair, _denoise], ids=lambda m: m.__name__)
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


def test_readme_python_section_runs(tmp_path, monkeypatch):
    text = (ROOT / "README.md").read_text()
    section = text.split("## Using voxbox from Python", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert blocks
    monkeypatch.chdir(tmp_path)
    for block in blocks:
        exec(compile(block, "README.md", "exec"), {})
