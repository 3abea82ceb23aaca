"""The extension is a build of the same library the C++ tests and the MEX modules use."""

import os
import pathlib
import re

import pytest

import voxbox


def test_extension_reports_the_cmake_build_of_the_library():
    build = os.environ.get("VOXBOX_BUILD_DIR")
    if not build:
        pytest.skip("VOXBOX_BUILD_DIR is not set to a CMake build tree (scripts/test.sh sets it)")
    header = pathlib.Path(build, "generated", "voxbox_build_info.h").read_text()
    cmake_build = re.search(r'VOXBOX_BUILD_INFO "(.*)"', header).group(1).replace('\\"', '"')
    assert voxbox.build_info() == cmake_build


def test_build_info_names_the_version_and_the_exactness_flags():
    info = voxbox.build_info()
    assert info.startswith(f"voxbox {voxbox.__version__};")
    assert "-ffp-contract=off" in info and "-fno-fast-math" in info
