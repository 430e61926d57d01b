"""Fixtures of the Python tests: the bundled ephemeris, and the shipped C
libraries called directly through ctypes as the reference (helpers.py)."""

import matplotlib
import pytest

matplotlib.use("Agg")  # charts render without a display

import velkar
from helpers import CLibrary


@pytest.fixture(scope="session")
def eph():
    return velkar.Ephemeris()


@pytest.fixture(scope="session")
def clib(eph):
    return CLibrary(eph.path)
