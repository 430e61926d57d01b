"""Ephemeris files and the places of planets and stars over numpy arrays."""

from __future__ import annotations

import os
import warnings
from typing import Any, Callable, Mapping, Optional, Union

import numpy as np

from . import _core
from ._calendar import cal_date
from ._errors import EphemerisRangeError
from ._names import (BAD_ROW_VALUE, BODIES, CATALOG_REFUSED, EARTH, IAU2006, NO_CONVERGENCE,
                     PLACE_NOT_FINITE, PLANET_RANGE, STAR_RANGE, TOPOCENTRIC, VIRTUAL, ASTROMETRIC,
                     model_code,
                     model_name, place_code, planet_status_text, refraction_code,
                     star_status_text)
from ._minor import FIELD_COLUMNS, PLACE_COLUMNS, bodies_of, labels
from ._site import Site
from ._time import Time

__all__ = ["Ephemeris", "Places", "bundled_ephemeris_path"]

def bundled_ephemeris_path() -> str:
    """Path of the DE405 file (1960 to 2060) shipped with the package."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "de405.bin")


class Places(Mapping):
    """Places of objects: numpy arrays under the velkar program's JSON names.

    Always ``ra_hours``, ``dec_degrees`` (the place asked for), ``jd_tt`` and
    ``status`` (0, or the library's status of a row that failed, whose
    values are NaN); planets add ``distance_au`` and ``light_time_distance_au``
    (see :meth:`Ephemeris.planet`).  With a site, the horizon
    coordinates of the topocentric place: ``azimuth_degrees`` (from north
    through east), ``altitude_degrees`` (refracted unless refraction="none"),
    ``zenith_distance_degrees``, ``ra_refracted_hours``,
    ``dec_refracted_degrees`` and ``above_horizon``.

    Fields read as attributes (``p.ra_hours``) or keys (``p["ra_hours"]``);
    ``to_pandas()`` gives a DataFrame of flattened columns.  ``place`` names
    the kind of place and ``model`` the model it was computed with
    ("iau2006" or "iau1980", as the program's JSON field ``model``);
    ``constellation`` the IAU constellation of each place.
    """

    def __init__(self, place: str, columns: dict, model: str = "iau2006",
                 deferred: Optional[Callable[[], dict]] = None):
        self.place = place
        self.model = model
        # Columns whose value is _DEFERRED are filled, all at once, by
        # deferred() on the first read of any of them.
        self._c = columns
        self._deferred = deferred

    def __getitem__(self, key: str) -> np.ndarray:
        v = self._c[key]
        if v is _DEFERRED and self._deferred is not None:
            self._c.update(self._deferred())
            self._deferred = None
            v = self._c[key]
        return v

    def __contains__(self, key: object) -> bool:
        return key in self._c

    def __reduce__(self):
        return (Places, (self.place, {k: self[k] for k in self._c}, self.model))

    def __iter__(self):
        return iter(self._c)

    def __len__(self) -> int:
        return len(self._c)

    def __getattr__(self, name: str) -> np.ndarray:
        if name not in self.__dict__.get("_c", ()):
            raise AttributeError(name)
        return self[name]

    @property
    def constellation(self) -> np.ndarray:
        """The IAU abbreviation ("CMa", "UMi", ...) of the constellation of
        each place, as the program's JSON field ``constellation``: the
        place, taken in its own frame (the ICRS axes for astrometric,
        virtual and local places, the true equator of date for apparent and
        topocentric ones), precessed to B1875.0 and looked up in the IAU
        boundaries (Roman 1987).  A numpy array of str shaped like
        ``ra_hours``; "" where a row failed (NaN place).  ValueError for
        places without a right ascension and declination (those of
        :func:`velkar.horizon`)."""
        code = _core.place_by_name(self.place)
        if code < 0 or "ra_hours" not in self._c:
            raise ValueError(f"constellation: {self.place} places hold no right ascension "
                                 "and declination to look up")
        ra, dec, jd = np.broadcast_arrays(*(np.asarray(self._c[k], dtype=float)
                                            for k in ("ra_hours", "dec_degrees", "jd_tt")))
        out = _core.constellations(code, ra.ravel(), dec.ravel(), jd.ravel())
        return np.frombuffer(out, dtype="S3").astype("U3").reshape(ra.shape)[()]

    def to_pandas(self):
        """The places as a pandas DataFrame (one row per element, flattened)."""
        import pandas as pd

        return pd.DataFrame({k: np.ravel(v) for k, v in self.items()})

    def __repr__(self) -> str:
        fields = ", ".join(f"{k}={v!r}" for k, v in self.items() if k != "status")
        return f"Places(place={self.place!r}, model={self.model!r}, {fields})"


# The value of a column of Places computed on its first read.
_DEFERRED = object()


def _place_code(place: str, site: Optional[Site]) -> tuple:
    place, code = place_code(place)
    if code >= TOPOCENTRIC and site is None:
        raise ValueError(f"a {place} place needs a site (site=velkar.Site(lat, lon))")
    if site is not None and not isinstance(site, Site):
        raise ValueError(f"site: expected a velkar.Site, got {site!r}")
    return place, code


def _check_errors(errors: str) -> None:
    if errors not in ("raise", "nan"):
        raise ValueError(f"errors={errors!r}: expected 'raise' or 'nan'")


def _threads(threads: Optional[int]) -> int:
    if threads is None:
        return 0
    threads = int(threads)
    if threads < 0:
        raise ValueError("threads: expected None or 0 (every core) or a positive count")
    return threads


def _mark_not_finite(st: np.ndarray, cols: dict) -> bool:
    """Rows that succeeded but whose numbers are not all finite get
    PLACE_NOT_FINITE (a motion that overflows gives a NaN place, which is no
    place).  Returns whether any row has a nonzero status."""
    # The place's two angles and, with a site, the zenith distance that the
    # other horizon numbers follow from: one pass over their sum.
    total = cols["ra_hours"] + cols["dec_degrees"]
    if "zenith_distance_degrees" in cols:
        total += cols["zenith_distance_degrees"]
    if "distance_au" in cols:
        total += cols["distance_au"]
    bad = ~np.isfinite(total)
    if bad.any():
        st[bad & (st == 0)] = PLACE_NOT_FINITE
    return bool(st.any())


def _flat(a: np.ndarray, shape: tuple) -> np.ndarray:
    return np.ascontiguousarray(np.broadcast_to(a, shape), dtype=float).ravel()


class Ephemeris:
    """A JPL planetary ephemeris, and the places computed from it.

    ``Ephemeris()`` opens the DE405 file bundled with the package (1960 to
    2060), or the file named by the environment variable VELKAR_EPHEMERIS;
    ``Ephemeris(path)`` any file the loader reads: a JPL DE binary file
    (either byte order), JPL's ASCII form (header.NNN or a data file) or an
    SPK file (.bsp, Chebyshev segments).  The library evaluates a window of
    records held in memory; windows are built and moved as the dates
    require.

    ``model`` is the default model of the places computed from it:
    "iau2006" (IAU 2006 precession, IAU 2000A nutation and frame bias, with
    the Earth orientation data's celestial-pole offsets dX, dY; astrometric
    and virtual places in the GCRS; as the velkar program by default) or
    "iau1980" (IAU 1976 precession and IAU 1980 nutation, the library's
    classic models); every place function also takes ``model=``.

    Raises FileNotFoundError for a missing file and ValueError (with the
    loader's message) for a file it refuses or a model it does not know.
    """

    def __init__(self, path: Optional[Union[str, os.PathLike]] = None, *,
                 model: str = "iau2006"):
        self._model = model_code(model)
        if path is None:
            path = os.environ.get("VELKAR_EPHEMERIS") or bundled_ephemeris_path()
        path = os.fspath(path)
        if not os.path.exists(path):
            raise FileNotFoundError(f"{path}: no such ephemeris file")
        self._e = _core.Ephemeris(path)

    # -- description -------------------------------------------------------
    @property
    def path(self) -> str:
        """The file's path."""
        return self._e.path

    @property
    def start_jd(self) -> float:
        """First TDB Julian date the file covers."""
        return self._e.start_jd

    @property
    def end_jd(self) -> float:
        """Last TDB Julian date the file covers."""
        return self._e.end_jd

    @property
    def de_number(self) -> int:
        """DE number of the file (0 when unknown, e.g. an SPK file)."""
        return self._e.de_number

    @property
    def title(self) -> str:
        """The file's title lines."""
        return self._e.title

    @property
    def model(self) -> str:
        """The default model of the places: "iau2006" or "iau1980"."""
        return model_name(self._model)

    def _model_of(self, model: Optional[str]) -> int:
        return self._model if model is None else model_code(model)

    def __repr__(self) -> str:
        return (f"Ephemeris({self.path!r}, DE{self.de_number}, "
                f"JD {self.start_jd} to {self.end_jd}, model={self.model!r})")

    def _span_text(self) -> str:
        def cal(jd):
            y, m, d, _h = cal_date(jd)
            return f"{int(y):04d}-{int(m):02d}-{int(d):02d}"

        return (f"{os.path.basename(self.path)} covers TDB JD {self.start_jd} to "
                f"{self.end_jd} ({cal(self.start_jd)} to {cal(self.end_jd)})")

    def _raise_for(self, status: np.ndarray, tt: np.ndarray, meaning: Callable[[int], str],
                   range_code: int, what: str) -> None:
        if not status.any():
            return
        k = int(np.flatnonzero(status)[0])
        s = int(status[k])
        if s == CATALOG_REFUSED:
            raise ValueError(f"catalog row {k}: a value that is not a finite number")
        if s == range_code:
            raise EphemerisRangeError(
                f"{what}: date TT JD {float(tt.flat[k])!r} (row {k}) is outside the ephemeris: "
                f"{self._span_text()}")
        raise ValueError(f"{what}: row {k}: status {s}: {meaning(s)}")

    # -- places ------------------------------------------------------------
    def planet(self, name: str, t: Any, place: str = "apparent",
               site: Optional[Site] = None, *, refraction: str = "standard",
               errors: str = "raise", threads: Optional[int] = 1,
               model: Optional[str] = None) -> Places:
        """Places of the Sun, the Moon or a planet at the instants t.

        Parameters
        ----------
        name : "sun", "moon", "mercury" ... "pluto" (case-insensitive).
        t : a :class:`velkar.Time`, or TT Julian dates (float or array).
        place : "apparent" (true equator and equinox of date), "virtual",
            "astrometric" (the GCRS under "iau2006", the mean equator and
            equinox of J2000.0 under "iau1980"), "topocentric" or "local"
            (from the site).
        site : a :class:`velkar.Site`; adds the horizon coordinates, which
            always come from the topocentric place, whatever `place` is.
        refraction : "standard", "site" (the site's air) or "none", for the
            horizon coordinates.
        errors : "raise" (ValueError, or EphemerisRangeError for a date
            outside the file) or "nan" (failed rows NaN, status in
            ``.status``).
        threads : threads of the batch entry point (0 or None: every core;
            for stars also those of the catalog-unit conversion).
        model : "iau2006" or "iau1980" (None: the ephemeris's ``model``), for
            the place and the horizon; under "iau2006" with the instants'
            celestial-pole offsets dX, dY (from the Earth orientation data).

        Returns :class:`Places` with ``ra_hours``, ``dec_degrees``,
        ``distance_au`` (the geometric distance at the instant, the body and
        the Earth's centre, or the site for topocentric and local places,
        both at its TDB date; AU), ``light_time_distance_au`` (the light
        time times c from the same origin: the distance to where the body
        was when the light seen at the instant left it; AU), the physical
        ephemeris as the program's JSON gives it (``magnitude``,
        ``phase_angle_degrees``, ``illuminated_fraction``,
        ``elongation_degrees`` east of the Sun positive,
        ``angular_diameter_arcsec`` from the site when one is given; for the
        Moon also ``age_days`` and ``phase_name``; NaN where a value does not
        apply, see ``velkar_almanac_physical``) and with a site the horizon
        fields.  A place that comes out as a NaN or an infinity is a
        failure: status -2, ValueError unless errors="nan".  The light-time
        distances and the physical ephemeris, several times the cost of the
        places, are computed together on the first read of any of them
        (the same values as at the call); places whose only use is their
        coordinates never pay for them.
        """
        try:
            number = BODIES[name.lower()]
        except (KeyError, AttributeError):
            raise ValueError(f"unknown body {name!r}: expected one of "
                             f"{', '.join(k for k in BODIES if k != 'earth')}") from None
        if number == EARTH:
            raise ValueError("the Earth has no geocentric place: expected another body")
        place, code = _place_code(place, site)
        _check_errors(errors)
        nthreads = _threads(threads)
        refr = self._refraction(refraction)
        mcode = self._model_of(model)
        tt, dt, px, py, cx, cy = Time._columns(t, site is not None or mcode == IAU2006,
                                               nthreads, pole_only=site is None)
        shape = tt.shape
        ftt, fdt = _flat(tt, shape), _flat(dt, shape)
        fcx, fcy = _flat(cx, shape), _flat(cy, shape)
        if errors == "raise" and not np.isfinite(ftt).all():
            raise ValueError("planet: the dates must be finite TT Julian dates")
        site_t = None if site is None else site._tuple()
        if code >= TOPOCENTRIC and not np.isfinite(fdt).all():
            raise ValueError("planet: a topocentric or local place needs TT - UT1: give a "
                             "velkar.Time")
        # Under iau2006 the pole coordinates place the site as well.
        fpx, fpy = _flat(px, shape), _flat(py, shape)
        low = Time._tt_low(t, mcode == IAU2006, shape)
        ra, dec, dis, st = self._e.planet_places(code, number, ftt, fdt, site_t, nthreads,
                                                 mcode, fcx, fcy, fpx, fpy, low)
        # Measured from where distance_au is: the site for the places seen
        # from it, the Earth's centre otherwise.
        lt_site = site_t if code >= TOPOCENTRIC else None
        cols = {"ra_hours": ra, "dec_degrees": dec, "distance_au": dis}
        slow = ["light_time_distance_au", "magnitude", "phase_angle_degrees",
                "illuminated_fraction", "elongation_degrees", "angular_diameter_arcsec"]
        if number == BODIES["moon"]:
            slow += ["age_days", "phase_name"]
        cols.update(dict.fromkeys(slow, _DEFERRED))
        if site is not None:
            if code == TOPOCENTRIC:
                tra, tdec, tst = ra, dec, st
            else:
                tra, tdec, _tdis, tst = self._e.planet_places(TOPOCENTRIC, number, ftt, fdt,
                                                               site_t, nthreads, mcode, fcx, fcy,
                                                               fpx, fpy, low)
                st = np.where(st != 0, st, tst)
            cols.update(self._horizon(mcode, ftt, fdt, fpx, fpy, fcx, fcy, site, tra, tdec,
                                      refr, low))
        _mark_not_finite(st, cols)
        if errors == "raise":
            self._raise_for(st, ftt, planet_status_text, PLANET_RANGE, f"planet {name}")

        # The light-time distances and the physical ephemeris, several
        # times the places' cost, are found on the first read of one of
        # them, from copies of this call's dates and statuses: the same
        # values whenever they are read.
        bad = st != 0
        ctt, cdt, ccx, ccy = (np.array(a) for a in (ftt, fdt, fcx, fcy))
        clow = None if low is None else np.array(low)
        # Under iau2006 the pole places the site the diameter is seen from.
        cpx, cpy = (np.array(a) if mcode == IAU2006 and site is not None else None
                    for a in (fpx, fpy))

        def how_it_looks() -> dict:
            phys, lt = self._physical(number, ctt, cdt, site_t, mcode, ccx, ccy,
                                      light_time=lt_site is None, tt_low=clow, pole=(cpx, cpy))
            if lt is None or np.isnan(lt[~bad]).any():
                lt = self._e.light_time_distances(number, ctt, cdt, lt_site, mcode, ccx, ccy)
            phys["light_time_distance_au"] = np.where(bad, np.nan, lt)
            return self._shaped(phys, bad, shape)

        return self._finish(place, cols, ftt, st, shape, mcode, deferred=how_it_looks)

    def spk_body(self, bodies: Any, name: Any, t: Any, place: str = "apparent",
                 site: Optional[Site] = None, *, refraction: str = "standard",
                 errors: str = "raise", model: Optional[str] = None) -> Places:
        """Places of a comet or asteroid of a small-body SPK file at the instants t.

        Parameters
        ----------
        bodies : the file's path, or a :class:`velkar.SmallBodies` opened
            from it (read whole into memory: open it once for many calls).
        name : the body's NAIF id (2000001, or "2000001") or a name its
            segment names carry (a whole name or one of its words, any case).
        t, place, site, refraction, errors, model : as for :meth:`planet`.

        The file's states (relative to the Sun or the barycentre) are made
        barycentric with this ephemeris's Sun, which must cover the dates
        too; the library then places the body as it does a planet.  Returns
        :class:`Places` with ``ra_hours``, ``dec_degrees``, ``distance_au``
        (the geometric distance at the instant) and with a site the horizon
        fields.  A date the file or the ephemeris does not cover fails the
        row: ValueError unless errors="nan" (status in ``.status``).
        """
        if not isinstance(bodies, _core.SmallBodies):
            bodies = _core.SmallBodies(os.fspath(bodies))
        target = bodies.find(str(name))
        place, code = _place_code(place, site)
        _check_errors(errors)
        refr = self._refraction(refraction)
        mcode = self._model_of(model)
        tt, dt, px, py, cx, cy = Time._columns(t, site is not None or mcode == IAU2006, 1,
                                               pole_only=site is None)
        shape = tt.shape
        ftt, fdt = _flat(tt, shape), _flat(dt, shape)
        fcx, fcy = _flat(cx, shape), _flat(cy, shape)
        fpx, fpy = _flat(px, shape), _flat(py, shape)
        site_t = None if site is None else site._tuple()
        if code >= TOPOCENTRIC and not np.isfinite(fdt).all():
            raise ValueError("spk_body: a topocentric or local place needs TT - UT1: give a "
                             "velkar.Time")
        low = Time._tt_low(t, mcode == IAU2006, shape)
        ra, dec, dis, st = self._e.source_places(bodies, target, code, ftt, fdt, site_t, mcode,
                                                 fcx, fcy, fpx, fpy, low)
        cols = {"ra_hours": ra, "dec_degrees": dec, "distance_au": dis}
        if site is not None:
            if code == TOPOCENTRIC:
                tra, tdec = ra, dec
            else:
                tra, tdec, _tdis, tst = self._e.source_places(bodies, target, TOPOCENTRIC, ftt,
                                                              fdt, site_t, mcode, fcx, fcy, fpx,
                                                              fpy, low)
                st = np.where(st != 0, st, tst)
            cols.update(self._horizon(mcode, ftt, fdt, fpx, fpy, fcx, fcy, site, tra, tdec,
                                      refr, low))
        _mark_not_finite(st, cols)
        if errors == "raise" and (st != 0).any():
            k = int(np.flatnonzero(st != 0)[0])
            raise ValueError(f"spk_body {name}: the place at TT JD {ftt[k]:.6f} could not be "
                             f"computed (status {int(st[k])}): the date outside the small-body "
                             f"file's segments or outside the ephemeris ({self._span_text()})")
        return self._finish(place, cols, ftt, st, shape, mcode)
    def _minor_request(self, bodies: Any, t: Any, place: str, site: Optional[Site],
                       threads: Optional[int], model: Optional[str]) -> tuple:
        # What minor and field check and read alike: the bodies, the kind
        # of place, the model, the threads and the instants' columns.
        b = bodies_of(bodies)
        place, code = _place_code(place, site)
        nthreads = _threads(threads)
        tt, dt, px, py, cx, cy = (np.atleast_1d(np.asarray(c, float))
                                  for c in Time._columns(t, True, nthreads))
        mcode = self._model_of(model)
        # Under iau2006 the instants' two-part TT dates, and the pole
        # coordinates placing the site, as the planets'.
        low = Time._tt_low(t, mcode == IAU2006, tt.shape)
        low = np.zeros(tt.shape) if low is None else low.reshape(tt.shape)
        return b, place, code, mcode, nthreads, (tt, low, dt, cx, cy, px, py)

    def minor(self, bodies: Any, t: Any, place: str = "apparent",
              site: Optional[Site] = None, *, threads: Optional[int] = None,
              model: Optional[str] = None) -> Places:
        """Places of comets and asteroids (a :class:`velkar.MinorBodies`) at
        t: every body at one instant, one body (``bodies["Ceres"]``) at
        each of an array of instants, or as many bodies as instants, row by
        row.  Two-body motion from the file's elements, placed by the
        library's batch of orbit places on `threads` threads (None: every
        core).  Returns :class:`Places` with ``name``, ``ra_hours``,
        ``dec_degrees``, ``distance_au``, ``light_time_distance_au``,
        ``heliocentric_distance_au``, ``magnitude`` (asteroids by H, G;
        comets by M1 + 5 log10 delta + K1 log10 r), ``phase_angle_degrees``,
        ``elongation_degrees``, ``jd_tt`` and ``status`` (nonzero where a
        body could not be placed; its values NaN)."""
        b, place, code, mcode, nthreads, (tt, low, dt, cx, cy, px, py) = self._minor_request(
            bodies, t, place, site, threads, model)
        if tt.ndim != 1:
            raise ValueError("minor: t must be one instant or a one-dimensional array of them")
        n, m = len(b), tt.size
        if m != 1 and n != 1 and m != n:
            raise ValueError(f"minor: {n} bodies and {m} instants: give one instant, one body, "
                             "or as many of each")
        size = max(n, m)

        def rows(a: np.ndarray) -> np.ndarray:
            return np.ascontiguousarray(np.broadcast_to(a, (size,)))
        index = rows(b._index.astype(np.int64))
        site_t = None if site is None else site._tuple()
        out = _core.minor_places(self._e, b._t, index, code, rows(tt), rows(dt), site_t, mcode,
                                 rows(cx), rows(cy), nthreads, rows(low), rows(px), rows(py))
        cols = {"name": labels(b, index), "jd_tt": rows(tt)}
        cols.update({k: out[k] for k in PLACE_COLUMNS + ("status",)})
        return Places(place, cols, model_name(mcode))

    def field(self, bodies: Any, t: Any, ra: float, dec: float, radius: float,
              place: str = "astrometric", site: Optional[Site] = None, *,
              threads: Optional[int] = None, model: Optional[str] = None) -> Places:
        """The comets and asteroids of `bodies` inside the field of radius
        `radius` about `ra`, `dec` (degrees, in the frame of `place`) at one
        instant t, sorted by separation: the columns of :meth:`minor` plus
        ``index`` (the position in the file), ``separation_degrees`` and the
        motions ``motion_ra_arcsec_per_hour`` (times cos dec) and
        ``motion_dec_arcsec_per_hour`` from places 30 minutes either side."""
        b, place, code, mcode, nthreads, (tt, low, dt, cx, cy, px, py) = self._minor_request(
            bodies, t, place, site, threads, model)
        if tt.size != 1:
            raise ValueError("field: searches at one instant")
        site_t = None if site is None else site._tuple()
        # The search runs over the whole file; a selection keeps its rows.
        out = _core.minor_field(self._e, b._t, code, float(tt[0]), float(dt[0]), site_t, mcode,
                                float(cx[0]), float(cy[0]), float(ra), float(dec), float(radius),
                                nthreads, float(low.flat[0]), float(px.flat[0]), float(py.flat[0]))
        keep = np.isin(out["index"], b._index)
        index = out["index"][keep]
        cols = {"name": labels(b, index), "index": index,
                "jd_tt": np.full(index.size, float(tt[0]))}
        cols.update({k: out[k][keep] for k in PLACE_COLUMNS + FIELD_COLUMNS + ("status",)})
        return Places(place, cols, model_name(mcode))

    def _physical(self, number, tt, dt, site_t, mcode, cx, cy, light_time=False,
                  tt_low=None, pole=(None, None)) -> tuple:
        # How the body looks, computed by the almanac (see Ephemeris.planet)
        # at the instants' two-part TT dates when tt_low is given; with
        # light_time also the geocentric light-time distances its phase
        # geometry found on the way (else None).
        got = self._e.physical(number, tt, dt, site_t, mcode, cx, cy, light_time, tt_low, *pole)
        mag, phase, illum, elong, diam, age, names = got[:7]
        cols = {"magnitude": mag, "phase_angle_degrees": phase, "illuminated_fraction": illum,
                "elongation_degrees": elong, "angular_diameter_arcsec": diam}
        if number == BODIES["moon"]:
            cols["age_days"] = age
            cols["phase_name"] = np.array(names, dtype=object)
        return cols, (got[7] if light_time else None)

    def stars(self, catalog: Any, t: Any, place: str = "apparent",
              site: Optional[Site] = None, *, units: str = "gaia", epoch: float = 2000.0,
              refraction: str = "standard", errors: str = "raise",
              threads: Optional[int] = 1, model: Optional[str] = None,
              physical: bool = False) -> Places:
        """Places of the stars of a catalog at the instants t (broadcast with
        the catalog's rows: one date for every star, a date per star, or
        ``t[:, None]`` for every star at every date).

        Parameters
        ----------
        catalog : a mapping of columns (dict of arrays, pandas DataFrame).
            units="gaia" (the default): Gaia's names and units, ``ra``,
            ``dec`` (ICRS degrees), ``pmra`` (mas/yr, times cos dec),
            ``pmdec`` (mas/yr), ``parallax`` (mas), ``radial_velocity``
            (km/s) and optional ``ref_epoch`` (Julian year, default `epoch`);
            entries at another epoch than J2000.0 are moved to it along their
            space motion.  Missing or NaN motion, parallax or velocity
            columns count as zero (unknown).  units="library": the library's
            ``ra`` (hours), ``dec`` (degrees), ``pm_ra`` (seconds of time per
            Julian century), ``pm_dec`` (arcseconds per century),
            ``parallax`` (arcseconds), ``radial_velocity`` (km/s), at
            J2000.0.  The catalog's frame is taken as the frame of the
            ephemeris: ICRS coordinates are used as they stand (the GCRS
            under "iau2006"; taken as the mean equator and equinox of
            J2000.0 under "iau1980").
        t : a :class:`velkar.Time`, or TT Julian dates.
        place, site, refraction, errors, threads, model : as for
            :meth:`planet`; the star places run on the package's own
            threads, kept between calls, at most one per processor.

        physical : also ``magnitude`` (the catalog's ``vmag`` column, NaN
            without one) and ``elongation_degrees`` (from the Sun, east
            positive; one star at a time, so slower than the places).

        Returns :class:`Places` with ``ra_hours``, ``dec_degrees``, with a
        site the horizon fields, and the catalog's ``source_id`` column
        when it has one (else a pandas DataFrame's ``index``), so that rows
        can be matched to their stars.  Catalog rows refused (by the unit
        conversion, or holding a value that is not a finite number) raise
        ValueError naming the row, or with errors="nan" have status -1; a
        row whose place comes out as a NaN or an infinity (motions too large
        to follow to the date) status -2; a row whose instant's dX, dY enter
        the place and are not finite numbers status 102, as for planets.
        """
        place, code = _place_code(place, site)
        _check_errors(errors)
        nthreads = _threads(threads)
        refr = self._refraction(refraction)
        mcode = self._model_of(model)
        cols_in = self._library_columns(catalog, units, epoch, errors, nthreads)
        tt, dt, px, py, cx, cy = Time._columns(t, site is not None or mcode == IAU2006,
                                               nthreads, pole_only=site is None)
        try:
            shape = np.broadcast_shapes(tt.shape, *(c.shape for c in cols_in))
        except ValueError:
            raise ValueError(f"stars: the dates (shape {tt.shape}) and the catalog "
                             f"(shape {cols_in[0].shape}) do not broadcast; use t[:, None] for "
                             "every star at every date") from None
        if errors == "raise" and not np.isfinite(tt).all():
            raise ValueError("stars: the dates must be finite TT Julian dates")
        if code >= TOPOCENTRIC and not np.isfinite(dt).all():
            raise ValueError("stars: a topocentric or local place needs TT - UT1: give a "
                             "velkar.Time")
        flat = [_flat(c, shape) for c in cols_in]
        site_t = None if site is None else site._tuple()
        # One date for every star goes to the compiled module as one value.
        if tt.size == 1 and dt.size == 1:
            dtt, ddt = tt.astype(float).ravel(), dt.astype(float).ravel()
            dcx, dcy = cx.astype(float).ravel(), cy.astype(float).ravel()
            dpx, dpy = px.astype(float).ravel(), py.astype(float).ravel()
            low = Time._tt_low(t, mcode == IAU2006, (1,))
        else:
            dtt, ddt = _flat(tt, shape), _flat(dt, shape)
            dcx, dcy = _flat(cx, shape), _flat(cy, shape)
            dpx, dpy = _flat(px, shape), _flat(py, shape)
            low = Time._tt_low(t, mcode == IAU2006, shape)
        # The compiled pass marks the rows whose place is not finite
        # (PLACE_NOT_FINITE) and, with a site, gives the altitude too.
        if site is None:
            ra, dec, st, first_bad = self._e.star_places(code, dtt, ddt, site_t, *flat, nthreads,
                                                         mcode, dcx, dcy, tt_low=low)
            cols = {"ra_hours": ra, "dec_degrees": dec}
        else:
            # The topocentric places and their horizon coordinates in one
            # pass of the library's horizon batch (with the place asked for,
            # when it is another, on the same rows); under iau2006 the pole
            # coordinates place the site as well as the horizon.
            ra, dec, zd, az, rar, decr, alt, above, st, first_bad = self._e.star_horizon(
                dtt, ddt, dpx, dpy, site_t, refr, *flat, nthreads, mcode, dcx, dcy, low, code)
            cols = {"ra_hours": ra, "dec_degrees": dec, "azimuth_degrees": az,
                    "altitude_degrees": alt, "zenith_distance_degrees": zd,
                    "ra_refracted_hours": rar, "dec_refracted_degrees": decr,
                    "above_horizon": above}
        if physical:
            vmag = catalog["vmag"] if "vmag" in catalog else np.nan
            cols["magnitude"] = np.array(np.broadcast_to(np.asarray(vmag, dtype=float), shape),
                                         dtype=float).ravel()
            cols["elongation_degrees"] = self._e.star_elongations(dtt, ddt, mcode, dcx, dcy,
                                                                  *flat, low)
        if mcode == IAU2006 and (code not in (VIRTUAL, ASTROMETRIC) or site is not None):
            # A row's own dX, dY enter its place as they do a planet's: one
            # that is not a finite number leaves the row without a place,
            # with the planets' status (before that of a place not finite,
            # which such dX, dY give).
            pole_bad = ~(np.isfinite(dcx) & np.isfinite(dcy))
            if pole_bad.any():
                pole_bad = np.broadcast_to(pole_bad, st.shape)
                st[pole_bad & ((st == 0) | (st == PLACE_NOT_FINITE))] = BAD_ROW_VALUE
                first_bad = int(np.flatnonzero(st)[0])
        dates = np.broadcast_to(tt, shape)
        if errors == "raise" and first_bad >= 0:
            self._raise_for(st, dates, star_status_text, STAR_RANGE, "stars")
        out = self._finish(place, cols, dates, st, shape, mcode, failed=first_bad >= 0)
        ident = self._row_identity(catalog)
        if ident is not None:
            name, values = ident
            values = np.broadcast_to(values, shape)
            out._c[name] = values[()] if shape == () else values
        return out

    def mean_place(self, ra_hours: Any, dec_degrees: Any, t: Any,
                   errors: str = "raise", *, model: Optional[str] = None) -> tuple:
        """The mean place at J2000.0 (ra hours, dec degrees; in the GCRS
        under "iau2006") of an apparent place at the instants t (a Time or
        TT Julian dates), by the library's iteration on the apparent place
        under `model` (None: the ephemeris's).  errors="nan" gives NaN where
        the iteration fails; the statuses are returned third."""
        _check_errors(errors)
        mcode = self._model_of(model)
        tt, _dt, _px, _py, cx, cy = Time._columns(t, mcode == IAU2006)
        ra = np.asarray(ra_hours, float)
        dec = np.asarray(dec_degrees, float)
        try:
            shape = np.broadcast_shapes(tt.shape, ra.shape, dec.shape)
        except ValueError:
            raise ValueError(f"mean_place: shapes {tt.shape}, {ra.shape}, {dec.shape} do not "
                             "broadcast") from None
        mra, mdec, st = self._e.mean_places(mcode, *(_flat(a, shape)
                                                     for a in (tt, cx, cy, ra, dec)))
        mra, mdec = mra.reshape(shape), mdec.reshape(shape)
        st = st.astype(np.int64).reshape(shape)
        if shape == ():
            mra, mdec, st = mra[()], mdec[()], st[()]
        st = np.asarray(st)
        if errors == "raise" and (st != 0).any():
            k = int(np.flatnonzero(st.ravel())[0])
            s = int(st.ravel()[k])
            if s == PLANET_RANGE:
                raise EphemerisRangeError(f"mean_place: date outside the ephemeris: "
                                          f"{self._span_text()}")
            raise ValueError(f"mean_place: row {k}: status {s}: the iteration did not "
                             "converge" if s == NO_CONVERGENCE else f"mean_place: row {k}: status {s}")
        bad = st != 0
        mra = np.where(bad, np.nan, mra)
        mdec = np.where(bad, np.nan, mdec)
        return mra, mdec, st

    # -- helpers -----------------------------------------------------------
    @staticmethod
    def _refraction(refraction: str) -> int:
        return refraction_code(refraction)

    @staticmethod
    def _horizon(model: int, tt, dt, px, py, cx, cy, site: Site, ra, dec, refr: int,
                 tt_low: Optional[np.ndarray] = None) -> dict:
        zd, az, rar, decr = _core.horizon(model, tt, dt, px, py, cx, cy, site._tuple(), ra, dec,
                                          refr, tt_low)
        return Ephemeris._horizon_columns(zd, az, rar, decr)

    @staticmethod
    def _horizon_columns(zd, az, rar, decr) -> dict:
        alt = 90.0 - zd
        return {"azimuth_degrees": az, "altitude_degrees": alt, "zenith_distance_degrees": zd,
                "ra_refracted_hours": rar, "dec_refracted_degrees": decr,
                "above_horizon": alt > 0.0}

    @staticmethod
    def _shaped(cols: dict, bad: Optional[np.ndarray], shape: tuple) -> dict:
        """The flat columns shaped as the instants (bad: rows that failed,
        which hold no number at all; None when none did)."""
        out = {}
        any_bad = bad is not None and bad.any()
        for k, v in cols.items():
            if v is _DEFERRED:
                out[k] = v
                continue
            if any_bad:
                v[bad] = False if v.dtype == bool else np.nan
            v = v.reshape(shape)
            out[k] = v[()] if shape == () else v
        return out

    @staticmethod
    def _finish(place: str, cols: dict, tt: np.ndarray, st: np.ndarray, shape: tuple,
                model: int, failed: bool = True,
                deferred: Optional[Callable[[], dict]] = None) -> Places:
        # failed=False: the caller knows that every status is 0.  A row that
        # failed anywhere (the place asked for, or the topocentric place
        # behind its horizon coordinates) holds no number at all.
        out = Ephemeris._shaped(cols, st != 0 if failed else None, shape)
        out["jd_tt"] = tt.reshape(shape)[()] if shape == () else tt.reshape(shape)
        out["status"] = st.reshape(shape)[()] if shape == () else st.reshape(shape)
        return Places(place, out, model_name(model), deferred)

    @staticmethod
    def _row_identity(catalog: Any):
        """The catalog's ``source_id`` column, or a pandas DataFrame's
        index, as (name, values) for the results; None without either."""
        try:
            if isinstance(catalog, np.ndarray) and catalog.dtype.names:
                has = "source_id" in catalog.dtype.names
            else:
                has = "source_id" in catalog
        except TypeError:
            return None
        if has:
            return "source_id", np.asarray(catalog["source_id"])
        index = getattr(catalog, "index", None)
        if index is not None and hasattr(catalog, "columns"):
            return "index", np.asarray(index)
        return None

    @staticmethod
    def _column(catalog: Any, name: str, required: bool):
        try:
            has = name in catalog
        except TypeError:
            raise ValueError("catalog: expected a mapping of columns (dict of arrays or a "
                             "pandas DataFrame)") from None
        if not has:
            if required:
                raise ValueError(f"catalog: no column {name!r}")
            return None
        col = catalog[name]
        if np.asarray(col).dtype == bool:
            raise ValueError(f"catalog: column {name!r} is boolean, not numeric")
        try:
            return np.asarray(col, dtype=float)
        except (TypeError, ValueError):
            raise ValueError(f"catalog: column {name!r} is not numeric") from None

    def _library_columns(self, catalog: Any, units: str, epoch: float, errors: str,
                         threads: int = 1) -> list:
        if isinstance(catalog, np.ndarray) and catalog.dtype.names:
            catalog = {n: catalog[n] for n in catalog.dtype.names}
        if not hasattr(catalog, "keys"):
            raise ValueError("catalog: expected a mapping of columns (dict of arrays, pandas "
                             f"DataFrame or numpy record array), got {type(catalog).__name__}")
        if units == "library":
            names = ["ra", "dec", "pm_ra", "pm_dec", "parallax", "radial_velocity"]
            cols = [self._column(catalog, n, n in ("ra", "dec")) for n in names]
            base = np.broadcast_shapes(*(c.shape for c in cols if c is not None))
            return [np.zeros(base) if c is None else c for c in cols]
        if units != "gaia":
            raise ValueError(f"units={units!r}: expected 'gaia' or 'library'")
        names = ["ra", "dec", "pmra", "pmdec", "parallax", "radial_velocity", "ref_epoch"]
        cols = [self._column(catalog, n, n in ("ra", "dec")) for n in names]
        base = np.broadcast_shapes(*(c.shape for c in cols if c is not None))
        # Columns as they stand (no copy when already float64 and whole):
        # the compiled pass reads Gaia's NaN where a quantity was not
        # measured as zero, and a missing column (None) as zeros or, for
        # ref_epoch, `epoch`.
        flat = [None if c is None else np.ascontiguousarray(np.broadcast_to(c, base)).ravel()
                for c in cols]
        *conv, st, first_row, first_msg, negative = _core.gaia_to_library(*flat, float(epoch),
                                                                          threads)
        if negative:
            # Gaia publishes negative parallaxes where the noise exceeds a
            # small true one: the library places a star of parallax zero or
            # below as at unknown distance.
            warnings.warn(f"{negative} row(s) with a negative parallax placed as at "
                          "unknown distance (parallax taken as 0)", UserWarning, stacklevel=3)
        if first_row >= 0 and errors == "raise":
            raise ValueError(f"catalog row {first_row}: {first_msg}")
        return [c.reshape(base) for c in conv]
