"""The library's Gregorian calendar over numpy arrays, for the modules that
turn dates into Julian dates and back.  A leaf module over the compiled
one (velkar.lib offers the same functions to users)."""

from __future__ import annotations

from typing import Any, Tuple

import numpy as np

from . import _core

__all__ = ["julian_date", "cal_date"]


def _flat(a: np.ndarray) -> np.ndarray:
    return np.ascontiguousarray(a, dtype=float).ravel()


def julian_date(year: Any, month: Any, day: Any, hour: Any) -> np.ndarray:
    """Julian dates of proleptic Gregorian calendar dates and hours of the
    day (broadcast together)."""
    cols = np.broadcast_arrays(*(np.asarray(a, dtype=float) for a in (year, month, day, hour)))
    (jd,) = _core._lib.julian_date(*(_flat(c) for c in cols))
    return jd.reshape(cols[0].shape)


def cal_date(jd: Any) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray]:
    """(year, month, day, hour of the day) of Julian dates: integer arrays
    and a float array of jd's shape."""
    a = np.asarray(jd, dtype=float)
    y, m, d, h = _core._lib.cal_date(_flat(a))
    return (y.astype(np.int64).reshape(a.shape), m.astype(np.int64).reshape(a.shape),
            d.astype(np.int64).reshape(a.shape), h.reshape(a.shape))
