"""Comets and asteroids: element files as tables, and their places."""

from __future__ import annotations

import os
from typing import Any, Optional, Union

import numpy as np

from . import _core

__all__ = ["MinorBodies"]

_TEXT = ("name", "designation", "full_name", "kind")


class MinorBodies:
    """The comets and asteroids of one element file, as a table.

    ``MinorBodies.read(path)`` reads a JPL Small-Body Database query-API
    JSON file, the Minor Planet Center's comet JSON, MPCORB.DAT or
    CometEls.txt (gzip-compressed or not; the form is told by content).
    Columns (``bodies["e"]`` or ``bodies.e``): ``name``, ``designation``,
    ``full_name``, ``kind`` ("asteroid" or "comet"), ``number`` (0 when
    none), the elements ``a``, ``e``, ``q``, ``i``, ``node``, ``peri``,
    ``mean_anomaly`` (degrees, ecliptic J2000.0), ``tp`` and ``epoch`` (TDB
    Julian dates), and the magnitude laws ``h``, ``g`` (asteroids), ``m1``,
    ``k1``, ``m2``, ``k2`` (comets); NaN where the file gives none.
    ``skipped`` lists the rows left out for a missing element, each with
    its row and reason.  ``to_pandas()`` gives a DataFrame.  Index with a
    name, number or designation (``bodies["Ceres"]``) or a list of them,
    or with integer positions, for a selection."""

    def __init__(self, table: Any, index: Any = None):
        self._t = table
        self._cols = table.columns()
        n = len(table)
        self._index = np.arange(n) if index is None else np.asarray(index, dtype=np.int64)

    @classmethod
    def read(cls, path: Union[str, os.PathLike]) -> "MinorBodies":
        """Reads an element file (see the class); ValueError naming the line
        or row and field of a malformed value, or a file that cannot be
        read."""
        return cls(_core.MinorList.read(os.fspath(path)))

    @property
    def skipped(self) -> list:
        return list(self._t.skipped)

    def __len__(self) -> int:
        return int(self._index.size)

    def _column(self, key: str):
        col = self._cols[key]
        if key in _TEXT:
            return np.array([col[i] for i in self._index], dtype=object)
        return np.asarray(col)[self._index]

    def __getattr__(self, name: str):
        if name.startswith("_") or name not in self.__dict__.get("_cols", {}):
            raise AttributeError(name)
        return self._column(name)

    def find(self, text: str) -> int:
        """The position in the file of the body text names (its name,
        number, designation or full name, any case); KeyError when none."""
        k = self._t.find(str(text))
        if k < 0:
            raise KeyError(f"no body {text!r} in the file")
        return int(k)

    def __getitem__(self, key: Any):
        if isinstance(key, str) and key in self._cols:
            return self._column(key)
        if isinstance(key, str):
            return MinorBodies(self._t, [self.find(key)])
        keys = list(key) if not isinstance(key, slice) else None
        if keys is not None and keys and all(isinstance(k, str) for k in keys):
            return MinorBodies(self._t, [self.find(k) for k in keys])
        return MinorBodies(self._t, self._index[key])

    def to_pandas(self):
        """The table as a pandas DataFrame, one row per body."""
        import pandas as pd
        return pd.DataFrame({k: self._column(k) for k in self._cols})

    def __repr__(self) -> str:
        return f"MinorBodies({len(self)} bodies)"


def bodies_of(bodies: Any) -> MinorBodies:
    if not isinstance(bodies, MinorBodies):
        raise ValueError(f"bodies: expected a velkar.MinorBodies, got {bodies!r}")
    return bodies


#: The columns of a place of a comet or asteroid, and those a field adds.
PLACE_COLUMNS = ("ra_hours", "dec_degrees", "distance_au", "light_time_distance_au",
                 "heliocentric_distance_au", "magnitude", "phase_angle_degrees",
                 "elongation_degrees")
FIELD_COLUMNS = ("separation_degrees", "motion_ra_arcsec_per_hour",
                 "motion_dec_arcsec_per_hour")


def labels(bodies: MinorBodies, index: np.ndarray) -> np.ndarray:
    """The name of each body at the file positions index (its designation,
    else its full name, when it has none)."""
    c = bodies._cols
    return np.array([c["name"][i] or c["designation"][i] or c["full_name"][i] for i in index],
                    dtype=object)


def _minor_records(bodies: Any, names: Any, where: str) -> bytes:
    """The almanac's records of the comets and asteroids `bodies` (a
    MinorBodies, or a selection of one) or, with `names`, of the bodies
    of `bodies` those name (names, numbers or designations)."""
    if bodies is None:
        if names:
            raise ValueError(f"{where}: names pick comets or asteroids of bodies=, which is "
                             "missing")
        return b""
    if not isinstance(bodies, MinorBodies):
        raise ValueError(f"{where}: bodies: expected a velkar.MinorBodies, got {bodies!r}")
    if names is not None:
        words = [names] if isinstance(names, str) else list(names)
        if not words:
            raise ValueError(f"{where}: names is empty")
        bodies = bodies[[str(w) for w in words]]
    if len(bodies) == 0:
        raise ValueError(f"{where}: no comet or asteroid given")
    return bodies._t.records([int(k) for k in bodies._index])
