"""The library's functions one by one, over numpy arrays.

Each function here calls the C function of the same name for every element
of its broadcast arguments (the loop runs in the compiled module, with the
GIL released): scalars give scalars, arrays give arrays of the broadcast
shape.  A 3-vector argument is an array whose last axis has length 3;
vector results come back the same way.  Statuses come back as integer
arrays with the library's meanings (0 success).

Units follow the library: Julian dates in days (``tjd`` TT, ``tdb`` TDB),
right ascension and sidereal time in hours, declination, latitude,
longitude, obliquity, zenith distance and azimuth in degrees, nutation and
polar motion in arcseconds, positions in AU and velocities in AU/day.
Catalog entries are given as their six numbers in the units of the
library's cat_entry: ra hours, dec degrees, pm_ra seconds of time per
Julian century, pm_dec arcseconds per Julian century, parallax arcseconds,
radial_velocity km/s.  A site is a :class:`velkar.Site`.

Functions that read the ephemeris take an :class:`velkar.Ephemeris` first;
the image window that holds each element's date is registered before the
call.

The places and equ2hor here run under the model of :func:`set_model`
("iau1980", the library's default, unless set otherwise; with the offsets
of :func:`cel_pole_2006` under "iau2006"), whatever model the package's
place functions use for their own calls.  The classic functions
(nutation_angles, precession, sidereal_time, earthtilt, ...) keep their
models whatever the choice; nutation_2000a, bpn_2006, gmst_2006, ee_2006,
gast_2006 and era are the modern ones.
"""

from __future__ import annotations

from typing import Any, Callable, List, Sequence, Tuple, cast

import numpy as np

from . import _core
from ._names import model_code, model_name
from ._site import Site

_raw = _core._lib
_raw_core = _core

#: The library's constants (RAD2DEG, DEG2RAD, RAD2SEC, TWOPI, OMEGA, F,
#: EARTHRAD, GS, C, MAU, KMAU, T0), as the library holds them.
constants = dict(_raw.constants)

__all__ = ["constants"]


def __getattr__(name: str) -> Any:
    # The functions below are made from a table when the module loads, so a
    # type checker sees them only through this: each takes and returns arrays.
    raise AttributeError(f"module 'velkar.lib' has no attribute {name!r}")


def _columns(kinds: Sequence[str], args: Sequence[Any],
             name: str) -> Tuple[tuple, List[np.ndarray]]:
    shapes: List[tuple] = []
    prepared: List[Tuple[str, Any]] = []
    for kind, a in zip(kinds, args):
        if kind == "site":
            if not isinstance(a, Site):
                raise ValueError(f"{name}: expected a velkar.Site, got {a!r}")
            prepared.append((kind, [np.float64(v) for v in a._tuple()]))
            continue
        arr = np.asarray(a, dtype=float)
        if kind == "v":
            if arr.ndim == 0 or arr.shape[-1] != 3:
                raise ValueError(f"{name}: a vector argument needs a last axis of length 3, "
                                 f"got shape {arr.shape}")
            shapes.append(arr.shape[:-1])
        else:
            shapes.append(arr.shape)
        prepared.append((kind, arr))
    try:
        shape = np.broadcast_shapes(*shapes)
    except ValueError:
        raise ValueError(f"{name}: argument shapes {shapes} do not broadcast") from None
    flat: List[np.ndarray] = []
    for kind, a in prepared:
        if kind == "site":
            flat.extend(np.full(int(np.prod(shape)), v) for v in a)
        elif kind == "v":
            b = np.broadcast_to(a, shape + (3,))
            flat.extend(np.ascontiguousarray(b[..., j]).ravel() for j in range(3))
        else:
            flat.append(np.ascontiguousarray(np.broadcast_to(a, shape)).ravel())
    return shape, flat


def _results(kinds: Sequence[str], cols: Sequence[np.ndarray], shape: tuple):
    out, i = [], 0
    for kind in kinds:
        if kind == "s":
            out.append(cols[i].reshape(shape))
            i += 1
        elif kind == "i":
            out.append(cols[i].astype(np.int64).reshape(shape))
            i += 1
        else:  # "vN": N columns stacked on a last axis
            n = int(kind[1:])
            out.append(np.stack([c.reshape(shape) for c in cols[i:i + n]], axis=-1))
            i += n
    if shape == ():
        out = [o[()] if o.ndim == 0 else o for o in out]
    return out[0] if len(out) == 1 else tuple(out)


def _define(name: str, ins: Sequence[str], outs: Sequence[str], doc: str,
            ephemeris: bool = False) -> Callable[..., Any]:
    raw = getattr(_raw, name)
    arity = len(ins)

    def with_ephemeris(eph: Any, *args: Any) -> Any:
        if len(args) != arity:
            raise TypeError(f"{name}() takes an Ephemeris and {arity} arguments")
        shape, flat = _columns(ins, args, name)
        return _results(outs, raw(eph._e, *flat), shape)

    def plain(*args: Any) -> Any:
        if len(args) != arity:
            raise TypeError(f"{name}() takes {arity} arguments")
        shape, flat = _columns(ins, args, name)
        return _results(outs, raw(*flat), shape)

    f = cast(Callable[..., Any], with_ephemeris if ephemeris else plain)
    f.__name__ = f.__qualname__ = name
    f.__doc__ = doc
    globals()[name] = f
    __all__.append(name)
    return f


S, I, V = "s", "i", "v"
CAT = [S] * 6
_define("radec2vector", [S, S, S], ["v3"],
        "radec2vector(ra, dec, dist) -> vector: rectangular vector from ra (hours), dec "
        "(degrees) and a distance in any unit, which the vector keeps.")
_define("vector2radec", [V], [S, S, I],
        "vector2radec(pos) -> (ra, dec, status): ra hours [0, 24), dec degrees.  Status 1: "
        "null vector (0, 0); 2: along the polar axis.")
_define("julian_date", [S, S, S, S], [S],
        "julian_date(year, month, day, hour) -> Julian date of a Gregorian calendar date "
        "(proleptic) and hour of day.")
_define("cal_date", [S], [I, I, I, S],
        "cal_date(tjd) -> (year, month, day, hour): Gregorian calendar date of a Julian date.")
_define("starvectors", CAT, ["v3", "v3"],
        "starvectors(ra, dec, pm_ra, pm_dec, parallax, rv) -> (pos AU, vel AU/day): "
        "barycentric vectors of a catalog entry (library units) at its epoch.")
_define("proper_motion", [S, V, V, S], ["v3"],
        "proper_motion(tjd1, pos, vel, tjd2) -> pos2 = pos + vel * (tjd2 - tjd1).")
_define("tdb2tdt", [S], [S, S],
        "tdb2tdt(tdb) -> (tt, tdb_minus_tt): the TT Julian date of a TDB date and TDB - TT "
        "in seconds.")
_define("sidereal_time", [S, S, S], [S],
        "sidereal_time(jd_high, jd_low, eq_eq) -> Greenwich sidereal time in hours [0, 24) "
        "of the UT1 date jd_high + jd_low; eq_eq the equation of the equinoxes in seconds "
        "of time (0: mean sidereal time).")
_define("fund_args", [S], ["v5"],
        "fund_args(T) -> the five fundamental arguments l, l', F, D, Omega (radians, last "
        "axis) of the IAU 1980 nutation at T TDB Julian centuries from J2000.0.")
_define("nutation_angles", [S], [S, S],
        "nutation_angles(T) -> (dpsi, deps): IAU 1980 nutation in longitude and obliquity, "
        "arcseconds, at T TDB Julian centuries from J2000.0.")
_define("earthtilt", [S], [S, S, S, S, S],
        "earthtilt(tdb) -> (mean_obliq deg, true_obliq deg, eq_eq s, dpsi arcsec, "
        "deps arcsec) at TDB date tdb, celestial-pole offsets included.")
_define("nutate", [S, S, V], ["v3"],
        "nutate(tdb, direction, pos) -> pos rotated mean to true equator of date "
        "(direction 0) or true to mean (1).")
_define("precession", [S, V, S], ["v3"],
        "precession(jd_from, pos, jd_to) -> pos precessed (IAU 1976) between the mean "
        "equators of two TDB dates.")
_define("terra", ["site", S], ["v3", "v3"],
        "terra(site, sidereal_hours) -> (pos AU, vel AU/day): geocentric position and "
        "velocity of the site at the given sidereal time.")
_define("wobble", [S, S, V], ["v3"],
        "wobble(x, y, pos) -> pos corrected for polar motion (x, y arcseconds).")
_define("spin", [S, V], ["v3"],
        "spin(sidereal_hours, pos) -> pos rotated from the Earth-fixed frame to the true "
        "equator and equinox of date.")
_define("pnsw", [S, S, S, S, V], ["v3"],
        "pnsw(tjd, gast_hours, x, y, pos) -> Earth-fixed vector to the mean equator of "
        "J2000.0 (tjd 0: to the true equator of date).")
_define("bary_to_geo", [V, V], ["v3", S],
        "bary_to_geo(pos, observer_pos) -> (pos - observer_pos, light time in days).")
_define("sun_field", [V, V], ["v3"],
        "sun_field(pos, observer_helio) -> pos deflected by the Sun's gravity.")
_define("aberration", [V, V, S], ["v3"],
        "aberration(pos, observer_vel, lighttime) -> pos with relativistic aberration "
        "(lighttime days, 0 to derive it from |pos|).")
_define("transform_cat", [S, S] + CAT + [S], [S] * 6,
        "transform_cat(option, date_in, ra, dec, pm_ra, pm_dec, parallax, rv, date_out) -> "
        "the six numbers of the moved entry: option 1 epoch, 2 equinox, 3 both; dates below "
        "10000 are Julian years, others Julian dates.")
_define("transform_hip", CAT, [S] * 6,
        "transform_hip(ra_deg, dec_deg, pmra_mas, pmdec_mas, parallax_mas, rv) -> the entry "
        "at J2000.0 in library units of a Hipparcos entry at J1991.25.")
_define("equ2hor", [S, S, S, S, "site", S, S, S], [S, S, S, S],
        "equ2hor(tjd, delta_t, x, y, site, ra, dec, refr_mode) -> (zenith_dist, azimuth, "
        "ra_refr, dec_refr): horizon coordinates (degrees; azimuth from north through "
        "east) of a place on the true equator of TT date tjd; delta_t TT - UT1 seconds, "
        "x, y the pole in arcseconds, refr_mode 0 none, 1 standard, 2 the site's air.")
_define("equ2hor_2part", [S, S, S, S, S, "site", S, S, S], [S, S, S, S],
        "equ2hor_2part(tt1, tt2, delta_t, x, y, site, ra, dec, refr_mode) -> as equ2hor at "
        "the TT date tt1 + tt2 in two parts: under iau2006 the part one double drops reaches "
        "the Earth rotation angle.")
_define("refract", ["site", S, S], [S],
        "refract(site, refr_mode, zenith_dist) -> refraction in degrees (refr_mode 2: the "
        "site's pressure and temperature, else a standard atmosphere).")
_define("solarsystem", [S, I, I], ["v3", "v3", I],
        "solarsystem(eph, tdb, body, origin) -> (pos AU, vel AU/day, status): body 1 Mercury "
        "... 9 Pluto, 10 Sun, 11 Moon relative to origin 0 (barycentre) or 1 (Sun).",
        ephemeris=True)
_define("jplint", [S, I, I], ["v6", I],
        "jplint(eph, tdb, target, centre) -> (posvel AU and AU/day, error): JPL body codes "
        "1 Mercury ... 13 Earth-Moon barycentre, 14 nutations, 15 librations.",
        ephemeris=True)
_define("get_earth", [S], [S, "v3", "v3", "v3", "v3", I],
        "get_earth(eph, tjd) -> (tdb, bary_pos, bary_vel, helio_pos, helio_vel, status): "
        "the Earth's state at TT date tjd.", ephemeris=True)
for _n in ("app_star", "virtual_star", "astro_star"):
    _define(_n, [S] + CAT, [S, S, I],
            f"{_n}(eph, tjd, ra, dec, pm_ra, pm_dec, parallax, rv) -> (ra hours, dec "
            f"degrees, status): the library's {_n} for an entry in library units at TT date "
            "tjd.", ephemeris=True)
for _n in ("topo_star", "local_star"):
    _define(_n, [S, S] + CAT + ["site"], [S, S, I],
            f"{_n}(eph, tjd, delta_t, ra, dec, pm_ra, pm_dec, parallax, rv, site) -> (ra, "
            f"dec, status): the library's {_n}; delta_t TT - UT1 seconds.", ephemeris=True)
_define("mean_star", [S, S, S], [S, S, I],
        "mean_star(eph, tjd, ra, dec) -> (mean_ra hours, mean_dec degrees, status): the mean "
        "place at J2000.0 of an apparent place at TT date tjd.", ephemeris=True)
for _n in ("app_planet", "virtual_planet", "astro_planet"):
    _define(_n, [S, I], [S, S, S, I],
            f"{_n}(eph, tjd, body) -> (ra hours, dec degrees, dis AU, status): the library's "
            f"{_n} for body 1 Mercury ... 9 Pluto, 10 Sun, 11 Moon at TT date tjd.",
            ephemeris=True)
for _n in ("topo_planet", "local_planet"):
    _define(_n, [S, I, S, "site"], [S, S, S, I],
            f"{_n}(eph, tjd, body, delta_t, site) -> (ra, dec, dis, status): the library's "
            f"{_n}; delta_t TT - UT1 seconds.", ephemeris=True)
del _n


_define("nutation_2000a", [S], [S, S],
        "nutation_2000a(tjd) -> (dpsi, deps): IAU 2000A nutation with the IAU 2006 "
        "adjustments, arcseconds, at TT date tjd (no celestial-pole offsets).")
_bpn = _define("bpn_2006", [S], ["v9"],
               "bpn_2006(tjd) -> 3x3 matrix (last two axes, rows first) from the GCRS to the "
               "true equator and equinox of TT date tjd: frame bias, IAU 2006 precession and "
               "IAU 2000A nutation with the offsets of cel_pole_2006.")


def bpn_2006(tjd: Any) -> np.ndarray:
    m = np.asarray(_bpn(tjd))
    return m.reshape(m.shape[:-1] + (3, 3))


bpn_2006.__doc__ = _bpn.__doc__
_define("gmst_2006", [S, S], [S],
        "gmst_2006(ut1, tjd) -> IAU 2006 Greenwich mean sidereal time, hours [0, 24), at "
        "UT1 date ut1 and TT date tjd.")
_define("ee_2006", [S], [S],
        "ee_2006(tjd) -> equation of the equinoxes (IAU 2006/2000A, complementary terms and "
        "the offsets of cel_pole_2006 included), seconds of time, at TT date tjd.")
_define("gast_2006", [S, S], [S],
        "gast_2006(ut1, tjd) -> Greenwich apparent sidereal time, hours [0, 24): gmst_2006 "
        "plus ee_2006.")
_define("era", [S], [S],
        "era(ut1) -> Earth rotation angle, radians [0, 2 pi), at UT1 date ut1.")


def set_model(model: str) -> None:
    """Sets the model ("iau2006" or "iau1980") that the places and equ2hor of
    this module run under (process-wide for this module's functions; the
    package's place functions set their own model for each call)."""
    _raw_core.set_model(model_code(model))


def model() -> str:
    """The model of this module's places and equ2hor: "iau1980" or "iau2006"."""
    return model_name(_raw_core.model())


def cel_pole_2006(dx: float, dy: float) -> None:
    """Sets the celestial-pole offsets dX, dY (arcseconds) that bpn_2006,
    ee_2006, gast_2006 and this module's places under "iau2006" use."""
    _raw_core.cel_pole_2006(float(dx), float(dy))


__all__ += ["set_model", "model", "cel_pole_2006"]


def cel_pole(psi_offset: float, eps_offset: float) -> None:
    """Sets the celestial-pole offsets (arcseconds) that earthtilt adds to the
    modelled nutation from its next call on (process-wide)."""
    _raw.cel_pole(float(psi_offset), float(eps_offset))


__all__.append("cel_pole")
