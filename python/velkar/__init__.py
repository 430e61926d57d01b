"""velkar: positional astronomy on numpy arrays.

Apparent, virtual, astrometric, topocentric and local places of stars and
planets from a JPL ephemeris, with time scales (leap seconds, UT1 - UTC,
Delta T, polar motion), horizon coordinates, risings and settings, sky
charts and catalogs reduced on a Dask cluster.  The astronomy is done by
the C++ library libvelkar and its host libraries (the ephemeris loader and
the almanac), which the compiled module velkar._core binds.

A first look::

    import velkar
    eph = velkar.Ephemeris()                      # the bundled DE405
    t = velkar.Time.utc("2026-12-20T21:00:00Z")
    mars = eph.planet("mars", t)                  # apparent place
    print(mars.ra_hours, mars.dec_degrees, mars.distance_au)

Contents
--------
Ephemeris       ephemeris files; .planet() and .stars() give Places
Time            instants in UTC, TAI, TT, TDB, UT1
Site            an observer's site
horizon         horizon coordinates of places of date
rise_set        risings, transits, settings and twilights
tonight         the night at a site: twilights, the Moon, what is up in the dark
events          the Moon's phases, the seasons, the Moon's apsides and the
                planets' events over a span
bright_stars    the built-in catalog of the stars with IAU names
named_star      one of them by name or HIP number, as a one-row catalog
lib             the library's functions one by one, over arrays
plot            sky charts and altitude curves (matplotlib)
dask            star places of catalogs on a Dask cluster
EphemerisRangeError   a date outside the ephemeris (a ValueError)
data            the time data in use (status) and fetching current data (update)
DataWarning     a result rests on predicted or estimated UT1-UTC, or an expired
                leap-second table (a UserWarning, once per cause)

Models: every place, horizon and event function takes model="iau2006" (the
default, as the velkar program's: IAU 2006 precession, IAU 2000A nutation
and frame bias, with the Earth orientation data's dX, dY) or "iau1980" (the
library's classic IAU 1976 precession and IAU 1980 nutation); an
Ephemeris(model=...) sets the default of the places computed from it.

Units: Julian dates in days; right ascension in hours; declination,
azimuth, altitude, latitude and longitude in degrees (east positive);
distances in AU; time differences in seconds; polar motion in arcseconds.
"""

import importlib

from . import _core
from ._core import SmallBodies
from ._errors import DataWarning, EphemerisRangeError
from ._names import BODIES, MODELS, PLACES
from ._site import Site, observatories
from ._ephemeris import Ephemeris, Places, bundled_ephemeris_path
from ._time import Time, almanac, set_almanac
from ._sky import bright_stars, horizon, named_star, rise_set, tonight
from ._events import events
from ._minor import MinorBodies
from . import lib
from . import data

#: The package's version: the library's, from the one project version.
__version__: str = _core.version()

__all__ = [
    "Ephemeris", "Places", "Time", "Site", "EphemerisRangeError", "DataWarning", "horizon",
    "rise_set", "tonight", "events", "data", "MinorBodies",
    "bright_stars", "named_star", "observatories", "almanac", "set_almanac", "lib", "PLACES", "BODIES", "MODELS",
    "bundled_ephemeris_path", "SmallBodies", "__version__",
]


def __getattr__(name):
    # The chart and Dask modules import matplotlib and dask: loaded on first use.
    if name in ("plot", "dask"):
        return importlib.import_module(f".{name}", __name__)
    raise AttributeError(f"module 'velkar' has no attribute {name!r}")
