"""Shared fixtures of the Python package's tests (run on the installed package)."""

import os
import pathlib

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture
def rng():
    return np.random.default_rng(20240611)


@pytest.fixture(scope="session")
def toolbox():
    """The folder of the built Octave modules, from VOXBOX_TOOLBOX (scripts/test.sh sets it)."""
    folder = os.environ.get("VOXBOX_TOOLBOX")
    if not folder or not os.path.isdir(folder):
        pytest.skip("VOXBOX_TOOLBOX is not set to the built Octave modules (build/toolbox): "
                    "no Octave comparison")
    return folder


def bits(a):
    """An array's float64 bits in Fortran order, for comparisons that tell -0 from 0 and NaNs apart."""
    return np.asfortranarray(a, dtype=np.float64).ravel(order="F").view(np.uint64)


def ctrl_c_as_in_a_terminal():
    """For Popen's preexec_fn: SIGINT, SIGTERM and SIGHUP back to their defaults in the child, as
    a terminal's command has them, even when this run was started with them ignored (SIGINT in the
    background of a script, SIGHUP under nohup, which the command line keeps ignored)."""
    import signal
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, signal.SIG_DFL)
