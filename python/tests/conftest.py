"""Fixtures of the Python tests: the bundled ephemeris, and the shipped C
libraries called directly through ctypes as the reference (helpers.py)."""

import os
import tempfile

import matplotlib
import pytest

matplotlib.use("Agg")  # charts render without a display
# An empty user data folder: files a developer fetched with `velkar data
# update` must not change the results the tests expect.
os.environ["XDG_DATA_HOME"] = tempfile.mkdtemp(prefix="velkar-tests-")

import velkar
from helpers import CLibrary


@pytest.fixture(scope="session")
def eph():
    return velkar.Ephemeris()


@pytest.fixture(scope="session")
def clib(eph):
    return CLibrary(eph.path)
