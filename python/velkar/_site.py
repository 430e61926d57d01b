"""Observer's sites."""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Optional

from . import _core

__all__ = ["Site"]

#: The heights a site may have, metres above the ellipsoid: from below the
#: deepest ocean floor (about -11 km) to 100 km, where the atmosphere's
#: refraction and the notion of a site on the ground end.
MIN_HEIGHT = -12_000.0
MAX_HEIGHT = 100_000.0


@dataclass(frozen=True)
class Site:
    """An observer's site on the Earth's ellipsoid.

    Parameters
    ----------
    lat : float
        Geodetic latitude in degrees, north positive, -90 to 90.
    lon : float
        Longitude in degrees, east positive, -360 to 360.
    height : float
        Height above the ellipsoid in metres, -12 000 to 100 000 (the
        deepest ocean floor to the edge of space).
    temperature : float
        Air temperature in degrees Celsius (used by refraction="site").
    pressure : float
        Air pressure in millibars (used by refraction="site").
    time_zone : str or None
        IANA name of the site's civil time zone ("America/Santiago"), which
        rise_set uses for its local days when given no other; Site.named
        sets it for a built-in observatory.  None: UTC.
    """

    lat: float
    lon: float
    height: float = 0.0
    temperature: float = 10.0
    pressure: float = 1010.0
    time_zone: Optional[str] = None

    def __post_init__(self) -> None:
        for name in ("lat", "lon", "height", "temperature", "pressure"):
            value = getattr(self, name)
            try:
                value = float(value)
            except (TypeError, ValueError):
                raise ValueError(f"Site: {name} must be a number, got {value!r}") from None
            if not math.isfinite(value):
                raise ValueError(f"Site: {name} must be a finite number, got {value!r}")
            object.__setattr__(self, name, value)
        if not -90.0 <= self.lat <= 90.0:
            raise ValueError(f"Site: latitude {self.lat} is beyond +-90 degrees")
        if not -360.0 <= self.lon <= 360.0:
            raise ValueError(f"Site: longitude {self.lon} is beyond +-360 degrees")
        if self.time_zone is not None:
            object.__setattr__(self, "time_zone", _core.zone_name(self.time_zone))
        if not MIN_HEIGHT <= self.height <= MAX_HEIGHT:
            raise ValueError(f"Site: height {self.height} m is outside {MIN_HEIGHT:.0f} to "
                             f"{MAX_HEIGHT:.0f} m")

    @classmethod
    def named(cls, text: str, temperature: float = 10.0, pressure: float = 1010.0) -> "Site":
        """A site from "LAT,LON[,HEIGHT_M]" or the name of a built-in observatory
        (case-insensitive), as the velkar program's --site takes it."""
        lat, lon, height, name = _core.parse_site(text)
        zones = {o["name"]: o["time_zone"] for o in _core.observatories()}
        return cls(lat, lon, height, temperature, pressure, zones.get(name))

    def _tuple(self) -> tuple:
        return (self.lat, self.lon, self.height, self.temperature, self.pressure)


def observatories() -> list:
    """The built-in observatories: dicts of name, full_name, latitude and
    longitude (degrees, east positive), height (metres) and time_zone (the
    IANA name of its civil time)."""
    return _core.observatories()
