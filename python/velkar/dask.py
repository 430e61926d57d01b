"""Star places of large catalogs on a Dask cluster.

A catalog too large for one process (Gaia's 1.8e9 stars) is reduced
partition by partition: each partition goes through
:meth:`velkar.Ephemeris.stars` (the library's batch entry point) in the
worker that holds it, and each worker process opens the ephemeris file once
and keeps it.  Results are lazy Dask collections; ``.compute()`` gives the
same numbers, to the bit, as one call over the whole catalog in one
process.  Works on any ``distributed`` cluster, local or remote, whose
workers have velkar installed (and the ephemeris file at the same path,
when it is not the bundled one).
"""

from __future__ import annotations

import glob
from typing import Any, Optional

import numpy as np
import pandas as pd

import dask
import dask.array as da
import dask.dataframe as dd

from ._ephemeris import Ephemeris
from ._names import model_code
from ._site import Site
from ._time import Time

__all__ = ["star_places", "read_catalog", "random_catalog"]

# Ephemerides opened in this process, by path (None: the bundled file).
_OPENED: dict = {}


def _ephemeris(path: Optional[str]) -> Ephemeris:
    eph = _OPENED.get(path)
    if eph is None:
        eph = _OPENED[path] = Ephemeris(path)
    return eph


class _Instant:
    """The time columns of one instant, in a form that pickles plainly."""

    def __init__(self, tt: float, delta_t: float, pole_x: float, pole_y: float,
                 cel_pole_dx: float = 0.0, cel_pole_dy: float = 0.0, jd_tt_low: float = 0.0):
        self.tt, self.delta_t, self.pole_x, self.pole_y = tt, delta_t, pole_x, pole_y
        self.cel_pole_dx, self.cel_pole_dy = cel_pole_dx, cel_pole_dy
        # The part of the TT date the double tt drops (see Time).
        self.jd_tt_low = jd_tt_low


def _instant(t: Any) -> _Instant:
    cols = Time._columns(t)
    if any(np.ndim(c) != 0 for c in cols):
        raise ValueError("velkar.dask.star_places: t must be one instant")
    tt, dt, px, py, cx, cy = (float(c) for c in cols)
    return _Instant(tt, dt, px, py, cx, cy, float(getattr(t, "jd_tt_low", 0.0)))


# Columns of the input carried to the output, as the program's batch does.
_CARRIED = ("source_id", "name")

# The columns the star places read, by units.
_READ = {"gaia": ("ra", "dec", "pmra", "pmdec", "parallax", "radial_velocity", "ref_epoch"),
         "library": ("ra", "dec", "pm_ra", "pm_dec", "parallax", "radial_velocity")}

# How Gaia's bulk files write a value that was not measured.
_MISSING = ["null", "NaN", "nan", ""]


def read_catalog(paths: Any, units: str = "gaia", blocksize: Any = "64MB") -> dd.DataFrame:
    """A lazy catalog from CSV or Parquet files, read as Dask reads them.

    paths : a path, a glob (``"GaiaSource_*.csv.gz"``) or a list of them.
        CSV files (compressed with gzip, bz2 or xz, told by their content) may carry
        an ECSV header (lines beginning with ``#``) and write a missing
        value as ``null``, empty or ``NaN``, as Gaia's bulk files do; a
        compressed file is one partition.  ``.parquet`` files and folders
        need pyarrow or fastparquet.
    units : the units of :meth:`velkar.Ephemeris.stars`; only the columns
        it reads (and ``source_id``, ``name``) are kept.
    """
    if units not in _READ:
        raise ValueError(f"units={units!r}: expected 'gaia' or 'library'")
    first = paths if isinstance(paths, str) else (list(paths) or [""])[0]
    wanted = set(_READ[units]) | set(_CARRIED)
    if str(first).endswith(".parquet") or str(first).endswith("/"):
        try:
            return dd.read_parquet(paths, columns=None).pipe(
                lambda d: d[[c for c in d.columns if c in wanted]])
        except ImportError as e:
            raise ValueError(f"read_catalog: reading Parquet needs pyarrow or fastparquet "
                             f"({e})") from None
    files = _expand(paths)
    if not files:
        raise ValueError(f"read_catalog: no file matches {paths!r}")
    # Files in the order given, each group of neighbours with the same
    # compression (found from the content) read together.
    groups: list = []
    for f in files:
        kind = _compression(f)
        if groups and groups[-1][0] == kind:
            groups[-1][1].append(f)
        else:
            groups.append((kind, [f]))
    # Numbers read back to the bit (the default parser may miss the last one).
    frames = [dd.read_csv(group, comment="#", na_values=_MISSING, keep_default_na=True,
                          float_precision="round_trip",
                          usecols=lambda c: c in wanted, compression=kind,
                          blocksize=None if kind else blocksize)
              for kind, group in groups]
    return frames[0] if len(frames) == 1 else dd.concat(frames)


def _expand(paths: Any) -> list:
    out = []
    for p in [paths] if isinstance(paths, str) else list(paths):
        p = str(p)
        out += sorted(glob.glob(p)) if any(ch in p for ch in "*?[") else [p]
    return out


# Leading bytes of the compressed formats Dask reads.
_MAGIC = ((b"\x1f\x8b", "gzip"), (b"BZh", "bz2"), (b"\xfd7zXZ\x00", "xz"))


def _compression(path: str) -> Optional[str]:
    """The compression of a file from its first bytes (None: plain text)."""
    try:
        with open(path, "rb") as f:
            head = f.read(6)
    except OSError as e:
        raise ValueError(f"read_catalog: {path}: {e.strerror}") from None
    for magic, kind in _MAGIC:
        if head.startswith(magic):
            return kind
    return None


def _numeric(df: pd.DataFrame, units: str) -> dict:
    """The columns the star places read as float64 arrays (a missing value
    NaN), whatever dtype the reader gave them (nullable or Arrow-backed
    numbers, or text); others as they are."""
    cols = {}
    for c in df.columns:
        v = df[c]
        if c in _READ.get(units, ()):
            if v.dtype == object or str(v.dtype) == "string":
                v = pd.to_numeric(v, errors="coerce")
            cols[c] = v.to_numpy(dtype=float, na_value=np.nan)
        else:
            cols[c] = v.to_numpy()
    return cols


def _output_columns(site: Optional[Site]) -> list:
    cols = ["ra_hours", "dec_degrees"]
    if site is not None:
        cols += ["azimuth_degrees", "altitude_degrees", "zenith_distance_degrees",
                 "ra_refracted_hours", "dec_refracted_degrees", "above_horizon"]
    return cols + ["status"]


def _partition(df: pd.DataFrame, inst: _Instant, kwargs: dict, path: Optional[str]) -> pd.DataFrame:
    eph = _ephemeris(path)
    p = eph.stars(_numeric(df, kwargs.get("units", "gaia")), inst, **kwargs)
    out = {c: df[c].to_numpy() for c in _CARRIED if c in df.columns}
    for c in _output_columns(kwargs.get("site")):
        out[c] = np.asarray(p[c])
    return pd.DataFrame(out, index=df.index)


def _block(*cols, names, inst, kwargs, path):
    eph = _ephemeris(path)
    p = eph.stars(dict(zip(names, cols)), inst, **kwargs)
    fields = _output_columns(kwargs.get("site"))
    return np.stack([np.asarray(p[c], dtype=float) for c in fields], axis=-1)


def star_places(catalog: Any, t: Any, place: str = "apparent",
                site: Optional[Site] = None, *, units: str = "gaia", epoch: float = 2000.0,
                refraction: str = "standard", errors: str = "raise",
                threads: Optional[int] = 1, ephemeris: Optional[str] = None,
                model: str = "iau2006"):
    """Places of the stars of a Dask catalog at one instant, computed lazily.

    Parameters
    ----------
    catalog : a ``dask.dataframe.DataFrame`` with the columns that
        :meth:`velkar.Ephemeris.stars` reads (Gaia's names and units by
        default, the library's with units="library"), as
        ``dd.read_csv``, ``dd.read_parquet`` or :func:`read_catalog` give
        them (nullable, Arrow-backed or text columns are read as numbers,
        a missing value as NaN); a path or glob of CSV or Parquet files
        (read by :func:`read_catalog`); or a dict of ``dask.array``
        columns with equal chunks.
    t : one instant, a :class:`velkar.Time` or a TT Julian date.
    place, site, units, epoch, refraction, errors, threads, model : as for
        :meth:`velkar.Ephemeris.stars` (threads per partition call; model
        "iau2006" or "iau1980", each worker setting it for its own calls).
    ephemeris : path of the ephemeris file on the workers (None: the bundled
        DE405).

    Returns a ``dask.dataframe.DataFrame`` (for a DataFrame catalog; with the
    input's ``source_id`` or ``name`` column carried through) or a dict of
    ``dask.array`` columns: ``ra_hours``, ``dec_degrees``, with a site the
    horizon columns, and ``status``.
    """
    model_code(model)  # a bad name fails here, not in the workers
    inst = _instant(t)
    if isinstance(catalog, str) or (isinstance(catalog, (list, tuple)) and catalog and
                                    all(isinstance(c, str) for c in catalog)):
        catalog = read_catalog(catalog, units)
    kwargs = dict(place=place, site=site, units=units, epoch=epoch, refraction=refraction,
                  errors=errors, threads=threads, model=model)
    if isinstance(catalog, dd.DataFrame):
        meta = {c: catalog._meta[c] for c in _CARRIED if c in catalog.columns}
        meta = pd.DataFrame({**{c: v.iloc[:0] for c, v in meta.items()},
                             **{c: pd.Series([], dtype=("bool" if c == "above_horizon" else
                                                        "int16" if c == "status" else "float64"))
                                for c in _output_columns(site)}})
        return catalog.map_partitions(_partition, inst, kwargs, ephemeris, meta=meta)
    if isinstance(catalog, dict) and all(isinstance(v, da.Array) for v in catalog.values()):
        names = list(catalog)
        cols = [catalog[n] for n in names]
        if any(c.ndim != 1 for c in cols):
            raise ValueError("velkar.dask.star_places: dask.array columns must be 1-D")
        fields = _output_columns(site)
        block = da.map_blocks(_block, *cols, names=names, inst=inst, kwargs=kwargs, path=ephemeris,
                              new_axis=1, chunks=(cols[0].chunks[0], (len(fields),)),
                              dtype=float)
        out = {}
        for j, f in enumerate(fields):
            col = block[:, j]
            if f == "status":
                col = col.astype(np.int16)
            elif f == "above_horizon":
                col = col.astype(bool)
            out[f] = col
        return out
    raise ValueError("velkar.dask.star_places: expected a dask.dataframe.DataFrame or a dict "
                     "of dask.array columns")


def _generate(part: int, rows: int, seed: int) -> pd.DataFrame:
    rng = np.random.default_rng([seed, part])
    first = part * rows
    return pd.DataFrame({
        "source_id": np.arange(first, first + rows, dtype=np.int64),
        "ra": rng.uniform(0.0, 360.0, rows),
        "dec": np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, rows))),
        "pmra": rng.normal(0.0, 5.0, rows),
        "pmdec": rng.normal(0.0, 5.0, rows),
        "parallax": np.abs(rng.normal(0.5, 0.5, rows)),
        "radial_velocity": np.where(rng.uniform(size=rows) < 0.2, rng.normal(0, 30, rows),
                                    np.nan),
        "ref_epoch": np.full(rows, 2016.0),
    }, index=pd.RangeIndex(first, first + rows))


def random_catalog(n: int, npartitions: int, seed: int = 0) -> dd.DataFrame:
    """A synthetic catalog of n stars in Gaia's columns and units (J2016.0,
    radial velocities for a fifth of the stars, NaN otherwise), generated
    inside each of the npartitions partitions where it is computed, so that
    no catalog crosses the network.  For tests and benchmarks."""
    if n < 1 or npartitions < 1 or n % npartitions:
        raise ValueError("random_catalog: n must be a positive multiple of npartitions")
    rows = n // npartitions
    meta = _generate(0, 0, seed)
    divisions = [k * rows for k in range(npartitions)] + [n - 1]
    return dd.from_map(_generate, list(range(npartitions)), rows=rows, seed=seed, meta=meta,
                       divisions=divisions)
