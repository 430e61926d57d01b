"""Horizon coordinates, risings and settings."""

from __future__ import annotations

import datetime as _dt
import warnings
from typing import Any, List, Optional, Tuple

import numpy as np

from . import _core
from ._ephemeris import Ephemeris, Places
from ._minor import _minor_records
from ._names import IAU2006, model_code, model_name
from ._site import Site
from ._time import Time, almanac

__all__ = ["horizon", "rise_set", "bright_stars", "named_star", "tonight"]


def horizon(t: Any, ra_hours: Any, dec_degrees: Any, site: Site, *,
            refraction: str = "standard", model: str = "iau2006") -> Places:
    """Horizon coordinates at a site of places on the true equator and
    equinox of date (topocentric places), through the library's equ2hor.

    t : a :class:`velkar.Time` (its TT - UT1, polar motion and celestial-pole
        offsets are used) or TT Julian dates; ra_hours, dec_degrees
        broadcast with it.
    refraction : "standard", "site" (the site's pressure and temperature) or
        "none".
    model : the model of the sidereal time and of the equator of date the
        places are on: "iau2006" (from the Earth rotation angle, with the
        IAU 2006/2000A equation of the equinoxes and dX, dY) or "iau1980"
        (the IAU 1982 sidereal time and IAU 1980 nutation); use the model
        the places were computed with.

    Returns :class:`Places` with ``zenith_distance_degrees`` (observed,
    refracted unless "none"), ``azimuth_degrees`` (from north through east,
    [0, 360)), ``altitude_degrees`` = 90 - zenith distance,
    ``ra_refracted_hours``, ``dec_refracted_degrees`` and ``above_horizon``.
    """
    if not isinstance(site, Site):
        raise ValueError(f"site: expected a velkar.Site, got {site!r}")
    refr = Ephemeris._refraction(refraction)
    mcode = model_code(model)
    tt, dt, px, py, cx, cy = Time._columns(t)
    ra = np.asarray(ra_hours, float)
    dec = np.asarray(dec_degrees, float)
    shape = np.broadcast_shapes(tt.shape, ra.shape, dec.shape)
    f = [np.ascontiguousarray(np.broadcast_to(a, shape), float).ravel()
         for a in (tt, dt, px, py, cx, cy, ra, dec)]
    if not np.isfinite(f[1]).all():
        raise ValueError("horizon: TT - UT1 is needed: give a velkar.Time")
    ftt, fdt, fpx, fpy, fcx, fcy, fra, fdec = f
    # A Time's TT with its low part under iau2006, as Ephemeris.planet
    # turns its places to the horizon.
    low = Time._tt_low(t, mcode == IAU2006, shape)
    cols = Ephemeris._horizon(mcode, ftt, fdt, fpx, fpy, fcx, fcy, site, fra, fdec, refr, low)
    out = {k: (v.reshape(shape)[()] if shape == () else v.reshape(shape)) for k, v in cols.items()}
    return Places("horizon", out, model_name(mcode))


class _Clock:
    """The clock of the local days: a time zone of the tz database, or a
    fixed offset from UTC (utc_offset hours), as the program's rise-set
    takes them."""

    def __init__(self, site: Site, tz: Optional[str], utc_offset: Optional[float]) -> None:
        self.fixed: Optional[float] = None
        if utc_offset is not None:
            off = float(utc_offset)
            if not np.isfinite(off) or abs(off) > 14.0:
                raise ValueError("utc_offset must be within +-14 hours")
            self.fixed = off + 0.0
            self.name = f"UTC{self.fixed:+g}"
        else:
            self.name = _core.zone_name(tz or site.time_zone or "UTC")

    def offsets(self, jd: np.ndarray) -> np.ndarray:
        if self.fixed is not None:
            return np.full(jd.shape, self.fixed)
        return _core.zone_offsets(self.name, jd)

    def texts(self, jd: Any) -> List[str]:
        jd = np.ascontiguousarray(np.atleast_1d(np.asarray(jd, float)))
        return almanac().format_offset(jd, self.offsets(jd), 0)


def _date_text(date: Any, clock: _Clock) -> str:
    """The text of `date` as the almanac's local days read it: a calendar
    date as "YYYY-MM-DD", an instant as its UTC Julian date."""
    if isinstance(date, _dt.datetime):
        date = Time.utc(date, tz=None if clock.fixed is not None else clock.name)
    if isinstance(date, Time):
        return f"jd:{float(np.asarray(date.utc).ravel()[0]):.10f}"
    if isinstance(date, _dt.date):
        return date.isoformat()
    if not isinstance(date, str):
        raise ValueError(f"rise_set: date must be a date, a 'YYYY-MM-DD' string or a Time, "
                         f"got {date!r}")
    return date


def _span(text: str, clock: _Clock, start_hour: float) -> Tuple[float, float]:
    """UTC Julian dates of the local day (start_hour 0) or night (12) that
    text names, by the almanac's rule: a calendar date names that day, an
    instant the one that holds it."""
    alm = almanac()
    if clock.fixed is None:
        frm, to, message = alm.zone_day(text, clock.name, start_hour)
    else:
        frm, message = alm.local_day(text, clock.fixed)
        if start_hour and len(text) != 10:
            # An instant before local noon belongs to the night before.
            if float(Time.utc(text).utc) < frm + start_hour / 24.0:
                frm -= 1.0
        frm += start_hour / 24.0
        to = frm + 1.0
    if message:
        warnings.warn(message, stacklevel=4)
    return frm, to


def _night_span(night: Any, site: Site) -> Tuple[float, float]:
    """UTC Julian dates of the local night (noon to noon of the site's
    zone) of `night`, as rise_set(..., night=True) takes it."""
    clock = _Clock(site, None, None)
    return _span(_date_text(night, clock), clock, 12.0)


def rise_set(eph: Ephemeris, name: str, site: Site, date: Any, *,
             twilight: bool = True, days: int = 1, night: bool = False,
             tz: Optional[str] = None, utc_offset: Optional[float] = None,
             model: Optional[str] = None, lower: bool = False) -> List[dict]:
    """Risings, upper transits and settings of the Sun, the Moon, a planet or
    a bright star at a site, for the local day of `date` and the `days` - 1
    days after it; civil, nautical and astronomical twilights for the Sun
    when `twilight`.  As the velkar program's rise-set: `date` is a
    calendar date ("YYYY-MM-DD" or a datetime.date: that local day) or an
    instant (a datetime, an ISO string with a time, or a Time: the local day
    that holds it).  Local days run from midnight to midnight of the time
    zone `tz` (an IANA name of the system's tz database, "UTC" or "local";
    default: the site's ``time_zone``, else UTC), 23 or 25 hours across a
    change of daylight saving; `utc_offset` (hours) gives a fixed clock
    instead.  night: local nights from noon to noon (dusk, night and dawn
    together) in place of days.  The places, hour angles and sidereal times
    follow `model` ("iau2006" or "iau1980"; None: the ephemeris's
    ``model``).  lower: lower transits too (event "lower_transit", the
    hour angle at 12 hours, with the altitude there).

    Conventions: the upper limb of the Sun and the Moon, the centre of other
    objects, at the horizon with 34 arcminutes of standard refraction; the
    Moon's parallax and semidiameter from its distance; twilights when the
    Sun's centre is 6, 12, 18 degrees below the horizon.  A day without a
    rising or setting gives one "always_up" or "never_rises" event.

    Returns a list of dicts in time order with the program's JSON names:
    ``object``, ``event`` ("rise", "transit", "set", "civil_dawn", ...),
    ``date`` (the local date of the day or night), ``utc`` (ISO 8601),
    ``local`` (the clock time in the zone, with its offset),
    ``utc_offset_hours``, ``time_zone``, ``jd_utc``, ``azimuth_degrees``
    and ``altitude_degrees`` (the transit altitude for either transit; None for
    always_up and never_rises).  Raises ValueError for an unknown name or
    zone, EphemerisRangeError for a day outside the ephemeris.
    """
    if not isinstance(eph, Ephemeris):
        raise ValueError(f"rise_set: expected a velkar.Ephemeris, got {eph!r}")
    if not isinstance(site, Site):
        raise ValueError(f"site: expected a velkar.Site, got {site!r}")
    if int(days) < 1:
        raise ValueError("rise_set: days must be at least 1")
    mcode = eph._model_of(model)
    alm = almanac()
    clock = _Clock(site, tz, utc_offset)
    start_hour = 12.0 if night else 0.0
    spans = [_span(_date_text(date, clock), clock, start_hour)]
    while len(spans) < int(days):
        spans.append(_span(f"jd:{spans[-1][1] + 1e-6:.10f}", clock, start_hour))
    out: List[dict] = []
    for frm, to in spans:
        label = clock.texts(frm)[0].split("T")[0]
        events = alm.events(name, list(site._tuple()), frm, to, bool(twilight), eph._e, mcode,
                            bool(lower))
        if not events:
            continue
        jd = np.array([e["jd_utc"] for e in events])
        for e, u, loc, off in zip(events, alm.format_utc(jd, 0), clock.texts(jd),
                                  clock.offsets(jd)):
            whole = e["event"] in ("always_up", "never_rises")
            out.append({"object": e["object"], "event": e["event"], "date": label, "utc": u,
                        "local": loc, "utc_offset_hours": float(off), "time_zone": clock.name,
                        "jd_utc": e["jd_utc"],
                        "azimuth_degrees": None if whole else e["azimuth_degrees"],
                        "altitude_degrees": None if whole else e["altitude_degrees"]})
    return out


def bright_stars() -> dict:
    """The almanac's built-in catalog of the stars with IAU names as a
    catalog in Gaia's column names and units (``name``, ``designation``,
    ``hip``, ``constellation`` (the IAU list's), ``vmag``, ``ra``, ``dec``,
    ``pmra``, ``pmdec``, ``parallax``, ``radial_velocity``, ``ref_epoch``),
    brightest first; usable as it stands by :meth:`Ephemeris.stars`."""
    return _catalog(_core.bright_stars())


def named_star(name: str) -> dict:
    """The star called `name` as a one-row catalog of :func:`bright_stars`'
    columns, for :meth:`Ephemeris.stars`: its IAU name or designation in
    any case, with or without blanks and diacritics ("Alnair", "alnaʼir",
    "alpha UMi"), or "HIP 11767".  Raises ValueError for an unknown name."""
    i = _core.find_star(str(name))
    if i < 0:
        raise ValueError(f"unknown star {name!r}: not an IAU name, designation or HIP number "
                         "of the built-in catalog (velkar.bright_stars())")
    return {k: v[i:i + 1] for k, v in bright_stars().items()}


def _catalog(rows: list) -> dict:
    out = {}
    out["hip"] = np.array([r["hip"] for r in rows], dtype=np.int64)
    for key in ("name", "designation", "constellation"):
        out[key] = np.array([r[key] for r in rows], dtype=object)
    for key in ("vmag", "ra", "dec", "pmra", "pmdec", "parallax", "radial_velocity",
                "ref_epoch"):
        out[key] = np.array([r[key] for r in rows], dtype=float)
    return out


_NIGHT_TIMES = ("sunset", "civil_dusk", "nautical_dusk", "astronomical_dusk",
                "astronomical_dawn", "nautical_dawn", "civil_dawn", "sunrise", "dark_from",
                "dark_to", "middle")


def tonight(eph: Ephemeris, site: Site, date: Any = None, *, mag: float = 2.0,
            tz: Optional[str] = None, model: Optional[str] = None,
            bodies: Any = None, names: Any = None) -> dict:
    """The night at `site` as the program's ``velkar tonight`` gives it:
    the local night (noon to noon in the zone `tz`, by default the site's
    or UTC) that begins on the evening of `date` (a date, "YYYY-MM-DD" or a
    Time: the night that holds it; None: the night in progress, or the next
    one once its sunrise has passed).

    Returns a dict: ``zone``; ``night``, the night's times (``sunset``,
    ``civil_dusk`` ... ``sunrise``, ``dark_from``, ``dark_to``, ``middle``)
    as local ISO texts with their offset, or None; ``night_jd``, the same
    as UTC Julian dates (NaN); ``moon``: ``rise``, ``set`` (local texts),
    ``phase``, ``illuminated_fraction``, ``magnitude``; and ``objects``,
    columns ready for ``pandas.DataFrame``: ``name``, ``kind`` ("planet",
    "star"), ``magnitude``, ``constellation``, ``rise``, ``transit``,
    ``transit_altitude_degrees``, ``set`` (local texts or None) and
    ``rise_jd``, ``transit_jd``, ``set_jd`` (UTC Julian dates, NaN), one row
    per planet or named star brighter than `mag` that is above the horizon
    at some moment of the dark, sorted by transit.

    bodies : a velkar.MinorBodies (or a selection of one) whose comets and
        asteroids join the list (kind "minor") on the same terms, their
        magnitudes from the file's magnitude laws; names picks some of
        them by name, number or designation.
    """
    if not isinstance(eph, Ephemeris):
        raise ValueError(f"tonight: expected a velkar.Ephemeris, got {eph!r}")
    if not isinstance(site, Site):
        raise ValueError(f"site: expected a velkar.Site, got {site!r}")
    if not np.isfinite(float(mag)):
        raise ValueError("tonight: mag must be a finite number")
    minor = _minor_records(bodies, names, "tonight")
    mcode = eph._model_of(model)
    clock = _Clock(site, tz, None)
    alm = almanac()
    frm, to = _span("now" if date is None else _date_text(date, clock), clock, 12.0)
    night, objects = alm.tonight(list(site._tuple()), frm, to, float(mag), eph._e, mcode, minor)
    if date is None and night["sunrise"] < float(Time.now().utc):
        frm, to = _span(f"jd:{to + 1e-6:.10f}", clock, 12.0)
        night, objects = alm.tonight(list(site._tuple()), frm, to, float(mag), eph._e, mcode,
                                     minor)

    def local(jd: float) -> Optional[str]:
        return None if np.isnan(jd) else clock.texts(jd)[0]

    cols: dict = {k: [o[k] for o in objects]
                  for k in ("name", "kind", "magnitude", "constellation",
                            "transit_altitude_degrees")}
    for k in ("rise", "transit", "set"):
        cols[k] = [local(o[k]) for o in objects]
        cols[k + "_jd"] = np.array([o[k] for o in objects], dtype=float)
    cols["magnitude"] = np.array(cols["magnitude"], dtype=float)
    cols["transit_altitude_degrees"] = np.array(cols["transit_altitude_degrees"], dtype=float)
    return {
        "zone": clock.name,
        "night": {k: local(night[k]) for k in _NIGHT_TIMES},
        "night_jd": {k: night[k] for k in _NIGHT_TIMES},
        "moon": {"rise": local(night["moonrise"]), "set": local(night["moonset"]),
                 "phase": night["moon_phase"],
                 "illuminated_fraction": night["moon_illuminated_fraction"],
                 "magnitude": night["moon_magnitude"]},
        "objects": cols,
    }
