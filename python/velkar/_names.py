"""The package's vocabulary: the names of places, models, refraction modes
and bodies, the library's code of each, and what the statuses of the place
functions mean.  A leaf module: every other one may use it."""

from __future__ import annotations

from typing import Any, Tuple

__all__ = ["MODELS", "PLACES", "BODIES", "REFRACTIONS", "model_code", "model_name",
           "place_code", "refraction_code", "star_status_text", "planet_status_text"]

#: Models of the places and the horizon, and their codes in the library.
#: "iau2006": IAU 2006 precession, IAU 2000A nutation (IAU 2006 adjusted)
#: and frame bias, sidereal time from the Earth rotation angle, with the
#: celestial-pole offsets dX, dY of the Earth orientation data (IERS
#: Conventions 2010); astrometric and virtual places in the GCRS.
#: "iau1980": IAU 1976 precession, IAU 1980 nutation, IAU 1982 sidereal
#: time, no frame bias; astrometric and virtual places on the mean equator
#: and equinox of J2000.0.
MODELS = {"iau2006": 1, "iau1980": 0}

#: Kinds of place, as the library computes them.
PLACES = {"apparent": 0, "virtual": 1, "astrometric": 2, "topocentric": 3, "local": 4}
#: The first kind of place seen from a site: this one and those after it
#: need a site and TT - UT1.
TOPOCENTRIC = PLACES["topocentric"]
#: Bodies of the ephemeris and their numbers in the library.
BODIES = {"mercury": 1, "venus": 2, "earth": 3, "mars": 4, "jupiter": 5, "saturn": 6,
          "uranus": 7, "neptune": 8, "pluto": 9, "sun": 10, "moon": 11}
EARTH = BODIES["earth"]
#: Refraction modes of the horizon coordinates.
REFRACTIONS = {"none": 0, "standard": 1, "site": 2}

# Statuses of the place functions, with the library's meanings.
_STAR_STATUS = {
    1: "the Earth's body number was refused",
    2: "the ephemeris cannot deliver the Earth at this date",
}
_PLANET_STATUS = {
    2: "the body is not a major planet, the Sun or the Moon",
    3: "the light-time iteration did not converge",
    11: "the ephemeris refused a body number",
    12: "the ephemeris cannot deliver at this date",
    102: "the instant's TT - UT1 or celestial-pole offset is not a finite number",
}
#: The status a star's row gets from the package itself (never from the
#: library) when the catalog holds a value that is not a finite number or
#: the unit conversion refuses the row.
CATALOG_REFUSED = -1
#: The statuses of a date outside the ephemeris: of a star place (the
#: Earth cannot be delivered) and of a planet place or a mean place (the
#: inner call's status above 10).
STAR_RANGE, PLANET_RANGE = 2, 12
#: mean_place's status when the iteration does not converge.
NO_CONVERGENCE = 1


def _code(table: dict, what: str, name: Any) -> int:
    try:
        return table[name.lower()]
    except (KeyError, AttributeError):
        raise ValueError(f"{what}={name!r}: expected one of "
                         f"{', '.join(repr(m) for m in table)}") from None


def model_code(model: Any) -> int:
    """The library's code of a model name; ValueError naming the accepted ones."""
    return _code(MODELS, "model", model)


def model_name(code: int) -> str:
    """The name of a model's code."""
    return "iau2006" if code == MODELS["iau2006"] else "iau1980"


def place_code(place: Any) -> Tuple[str, int]:
    """(name in lower case, the library's code) of a kind of place;
    ValueError naming the accepted ones."""
    try:
        return place.lower(), PLACES[place.lower()]
    except (KeyError, AttributeError):
        raise ValueError(f"place {place!r}: expected one of {', '.join(PLACES)}") from None


def refraction_code(refraction: Any) -> int:
    """The library's code of a refraction mode (exact name)."""
    try:
        return REFRACTIONS[refraction]
    except (KeyError, TypeError):
        raise ValueError(f"refraction={refraction!r}: expected 'standard', 'site' or "
                         "'none'") from None


def star_status_text(status: int) -> str:
    """What a nonzero status of a star's row means."""
    if status == CATALOG_REFUSED:
        return "a catalog value that is not a finite number, or refused by the unit conversion"
    return _STAR_STATUS.get(status, "failed")


def planet_status_text(status: int) -> str:
    """What a nonzero status of a planet's row means."""
    return _PLANET_STATUS.get(status, "failed")
