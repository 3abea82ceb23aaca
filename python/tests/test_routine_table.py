"""The routine table drives every host: the build, the binding, the message table, the fuzzer, the
help files and the docs all have exactly its routines."""

import re
from pathlib import Path

import pytest

import voxbox
from voxbox import _core

ROOT = Path(__file__).resolve().parents[2]


def table_rows():
    text = (ROOT / "lib" / "protocol" / "routines.h").read_text()
    return [(name, int(results)) for name, results in re.findall(r"^  ROW\((\w+), (\d+)\)", text, re.M)]


ROUTINES = [name for name, _ in table_rows()]


def test_the_binding_offers_every_row_and_no_other():
    assert ROUTINES and list(_core.routines) == ROUTINES
    for name in ROUTINES:
        assert callable(getattr(_core, name)), name


@pytest.mark.parametrize("routine", ROUTINES)
def test_every_row_has_its_messages_help_file_and_public_function(routine):
    reasons = [reason for reason, _ in _core.message_table(routine)]
    assert reasons[-2:] == ["outOfMemory", "interrupted"]
    assert (ROOT / "hosts" / "octave" / f"{routine}.m").is_file()
    assert routine in voxbox.__all__
    assert f".. autofunction:: voxbox.{routine}\n" in (ROOT / "docs" / "api" / "python.rst").read_text()


def test_the_python_argument_table_has_the_rows():
    from voxbox._arguments import ARGUMENTS
    assert sorted(ARGUMENTS) == sorted(ROUTINES)


def test_no_message_table_outside_the_rows():
    assert _core.message_table("nosuchroutine") == []


def test_the_fuzzer_and_the_module_source_take_their_list_from_the_table():
    # Neither may keep a list of its own: a routine missing from one would go unfuzzed, or unbuilt.
    fuzzer = (ROOT / "fuzz" / "gateway_fuzzer.cpp").read_text()
    assert "VOXBOX_ROUTINES(" in fuzzer
    names = "|".join(ROUTINES)
    assert not re.search(r'"(%s)",\s*"(%s)"' % (names, names), fuzzer)
    assert "VOXBOX_ROUTINES(" in (ROOT / "hosts" / "mex" / "mex_module.cpp").read_text()
