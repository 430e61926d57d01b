"""Horizon coordinates, risings and settings."""

from __future__ import annotations

import datetime as _dt
import warnings
from typing import Any, List, Optional

import numpy as np

from . import _core
from ._ephemeris import Ephemeris, Places
from ._names import model_code, model_name
from ._site import Site
from ._time import Time, almanac

__all__ = ["horizon", "rise_set", "bright_stars"]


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
    cols = Ephemeris._horizon(mcode, ftt, fdt, fpx, fpy, fcx, fcy, site, fra, fdec, refr)
    out = {k: (v.reshape(shape)[()] if shape == () else v.reshape(shape)) for k, v in cols.items()}
    return Places("horizon", out, model_name(mcode))


def _zone(site: Site, utc_offset: Optional[float]) -> float:
    zone = _core.zone_offset(site.lon) if utc_offset is None else float(utc_offset)
    if not np.isfinite(zone) or abs(zone) > 14.0:
        raise ValueError("utc_offset must be within +-14 hours")
    return zone + 0.0


def _day_start(date: Any, site: Site, utc_offset: Optional[float] = None) -> float:
    """UTC Julian date of the local midnight that starts the local day of
    `date`, by the almanac's rule, as the velkar program's rise-set takes
    it: a calendar date names that local day, an instant the local day
    that holds it; the local zone is utc_offset hours from UTC (default the
    standard zone of the site's longitude, round(longitude / 15))."""
    zone = _zone(site, utc_offset)
    if isinstance(date, Time):
        return _core.local_midnight(float(np.asarray(date.utc).ravel()[0]), zone)
    if isinstance(date, _dt.datetime):
        return _core.local_midnight(float(Time.utc(date).utc), zone)
    if isinstance(date, _dt.date):
        date = date.isoformat()
    if not isinstance(date, str):
        raise ValueError(f"rise_set: date must be a date, a 'YYYY-MM-DD' string or a Time, "
                         f"got {date!r}")
    start, message = almanac().local_day(date, zone)
    if message:
        warnings.warn(message, stacklevel=3)
    return start


def rise_set(eph: Ephemeris, name: str, site: Site, date: Any, *,
             twilight: bool = True, days: int = 1,
             utc_offset: Optional[float] = None, model: Optional[str] = None) -> List[dict]:
    """Risings, upper transits and settings of the Sun, the Moon, a planet or
    a bright star at a site, for the local day of `date` and the `days` - 1
    days after it; civil, nautical and astronomical twilights for the Sun
    when `twilight`.  As the velkar program's rise-set: `date` is a
    calendar date ("YYYY-MM-DD" or a datetime.date: that local day) or an
    instant (a datetime, an ISO string with a time, or a Time: the local day
    that holds it); the local day runs from local midnight, utc_offset hours
    from UTC (default: the site's longitude / 15, rounded).  The places,
    hour angles and sidereal times follow `model` ("iau2006" or "iau1980";
    None: the ephemeris's ``model``).

    Conventions: the upper limb of the Sun and the Moon, the centre of other
    objects, at the horizon with 34 arcminutes of standard refraction; the
    Moon's parallax and semidiameter from its distance; twilights when the
    Sun's centre is 6, 12, 18 degrees below the horizon.  A day without a
    rising or setting gives one "always_up" or "never_rises" event.

    Returns a list of dicts in time order with the program's JSON names:
    ``object``, ``event`` ("rise", "transit", "set", "civil_dawn", ...),
    ``utc`` (ISO 8601), ``jd_utc``, ``azimuth_degrees`` and
    ``altitude_degrees`` (the transit altitude for a transit; None for
    always_up and never_rises).  Raises ValueError for an unknown name,
    EphemerisRangeError for a day outside the ephemeris.
    """
    if not isinstance(eph, Ephemeris):
        raise ValueError(f"rise_set: expected a velkar.Ephemeris, got {eph!r}")
    if not isinstance(site, Site):
        raise ValueError(f"site: expected a velkar.Site, got {site!r}")
    if int(days) < 1:
        raise ValueError("rise_set: days must be at least 1")
    mcode = eph._model_of(model)
    alm = almanac()
    start = _day_start(date, site, utc_offset)
    events = alm.events(name, list(site._tuple()), start, start + int(days), bool(twilight),
                        eph._e, mcode)
    if events:
        iso = alm.format_utc(np.array([e["jd_utc"] for e in events]), 0)
        for e, s in zip(events, iso):
            e["utc"] = s
            if e["event"] in ("always_up", "never_rises"):
                e["azimuth_degrees"] = e["altitude_degrees"] = None
    return [{k: e[k] for k in ("object", "event", "utc", "jd_utc", "azimuth_degrees",
                               "altitude_degrees")} for e in events]


def bright_stars() -> dict:
    """The almanac's built-in bright-star list as a catalog in Gaia's column
    names and units (``name``, ``designation``, ``vmag``, ``ra``, ``dec``,
    ``pmra``, ``pmdec``, ``parallax``, ``radial_velocity``, ``ref_epoch``),
    brightest first; usable as it stands by :meth:`Ephemeris.stars`."""
    rows = _core.bright_stars()
    out = {}
    for key in ("name", "designation"):
        out[key] = np.array([r[key] for r in rows], dtype=object)
    for key in ("vmag", "ra", "dec", "pmra", "pmdec", "parallax", "radial_velocity",
                "ref_epoch"):
        out[key] = np.array([r[key] for r in rows], dtype=float)
    return out
