"""The package's vocabulary: the names of places, models, refraction modes
and bodies, the library's code of each, and what the statuses of the place
functions mean.  The codes, the names and the library's meanings come from
the compiled module (velkar.h and the almanac's header), so that they are
written once, in C.  A leaf module: every other one may use it."""

from __future__ import annotations

from typing import Any, Callable, Optional, Tuple

from . import _core

__all__ = ["MODELS", "PLACES", "BODIES", "REFRACTIONS", "model_code", "model_name",
           "place_code", "refraction_code", "star_status_text", "planet_status_text"]

#: Models of the places and the horizon, and their codes in the library.
#: "iau2006": IAU 2006 precession, IAU 2000A nutation (IAU 2006 adjusted)
#: and frame bias, sidereal time from the Earth rotation angle, with the
#: celestial-pole offsets dX, dY of the Earth orientation data (IERS
#: Conventions 2010); astrometric and virtual places in the GCRS.
#: "iau1980": IAU 1976 precession, IAU 1980 nutation, IAU 1982 sidereal
#: time, no frame bias; astrometric and virtual places on the mean equator
#: and equinox of J2000.0.  The default first.
MODELS = {_core.model_name(c): c
          for c in (_core.VELKAR_MODEL_IAU2006, _core.VELKAR_MODEL_IAU1980)}
IAU2006 = _core.VELKAR_MODEL_IAU2006

#: Kinds of place, as the library computes them.
PLACES = {_core.place_name(c): c
          for c in range(_core.VELKAR_APPARENT, _core.VELKAR_LOCAL + 1)}
#: The first kind of place seen from a site: this one and those after it
#: need a site and TT - UT1.
TOPOCENTRIC = _core.VELKAR_TOPOCENTRIC
#: The places that no celestial-pole offset enters (no rotation of date).
VIRTUAL = _core.VELKAR_VIRTUAL
ASTROMETRIC = _core.VELKAR_ASTROMETRIC
#: Bodies of the ephemeris and their numbers in the library (body.number of
#: a major planet, the Sun or the Moon; the C header names no constants).
BODIES = {"mercury": 1, "venus": 2, "earth": 3, "mars": 4, "jupiter": 5, "saturn": 6,
          "uranus": 7, "neptune": 8, "pluto": 9, "sun": 10, "moon": 11}
EARTH = BODIES["earth"]
#: Refraction modes of the horizon coordinates.
REFRACTIONS = {_core.refraction_name(c): c
               for c in range(_core.VELKAR_REFRACTION_NONE, _core.VELKAR_REFRACTION_SITE + 1)}
#: Time scales of the almanac's dates.
SCALES = {"utc": _core.VELKAR_SCALE_UTC, "tai": _core.VELKAR_SCALE_TAI,
          "tt": _core.VELKAR_SCALE_TT, "tdb": _core.VELKAR_SCALE_TDB,
          "ut1": _core.VELKAR_SCALE_UT1}

#: The status a star's row gets from the package itself (never from the
#: library) when the catalog holds a value that is not a finite number or
#: the unit conversion refuses the row.
CATALOG_REFUSED = -1
#: Status of a row whose computed place is a NaN or an infinity (motions
#: so large that the position overflows): no place at all.
PLACE_NOT_FINITE = -2
#: Status of a row whose own TT - UT1 or celestial-pole offset enters its
#: place and is not a finite number (the library's VELKAR_BATCH_BAD_ROW_VALUE).
BAD_ROW_VALUE = 102
#: The library's status of a star entry holding a NaN or an infinity.
STAR_NOT_FINITE = 5
#: The statuses of a date outside the ephemeris: of a star place (the
#: Earth cannot be delivered), and of a planet place or a mean place (the
#: inner call's status, above VELKAR_STATUS_INNER).
STAR_RANGE = _core.VELKAR_STATUS_NO_EPHEMERIS
PLANET_RANGE = _core.VELKAR_STATUS_INNER + _core.VELKAR_STATUS_NO_EPHEMERIS
#: mean_place's status when the iteration does not converge.
NO_CONVERGENCE = _core.VELKAR_STATUS_NO_CONVERGENCE


def _code(by_name: Callable[[Any], int], names: dict, what: str, name: Any) -> int:
    code = by_name(name.lower()) if isinstance(name, str) else -1
    if code < 0:
        raise ValueError(f"{what}={name!r}: expected one of "
                         f"{', '.join(repr(m) for m in names)}")
    return code


def model_code(model: Any) -> int:
    """The library's code of a model name (any case); ValueError naming the
    accepted ones."""
    return _code(_core.model_by_name, MODELS, "model", model)


def model_name(code: int) -> str:
    """The name of a model's code."""
    return _core.model_name(code)


def place_code(place: Any) -> Tuple[str, int]:
    """(name in lower case, the library's code) of a kind of place (any
    case); ValueError naming the accepted ones."""
    code = _core.place_by_name(place.lower()) if isinstance(place, str) else -1
    if code < 0:
        raise ValueError(f"place {place!r}: expected one of {', '.join(PLACES)}")
    return place.lower(), code


def refraction_code(refraction: Any) -> int:
    """The library's code of a refraction mode (exact name); ValueError
    naming the accepted ones."""
    code = _core.refraction_by_name(refraction)
    if code < 0:
        raise ValueError(f"refraction={refraction!r}: expected 'standard', 'site' or 'none'")
    return code


def star_status_text(status: int) -> str:
    """What a nonzero status of a star's row means."""
    if status == CATALOG_REFUSED:
        return "a catalog value that is not a finite number, or refused by the unit conversion"
    if status == STAR_NOT_FINITE:
        return "a number of the catalog entry is not finite"
    if status == BAD_ROW_VALUE:  # the planets' row status, for the same cause
        return _core.planet_status_text(status)
    return _common_status_text(status) or _core.star_status_text(status) or "failed"


def planet_status_text(status: int) -> str:
    """What a nonzero status of a planet's row means."""
    return _common_status_text(status) or _core.planet_status_text(status) or "failed"


def _common_status_text(status: int) -> Optional[str]:
    if status == PLACE_NOT_FINITE:
        return ("the place is not a finite number (a proper motion, parallax or radial "
                "velocity too large to follow to this date?)")
    return None
