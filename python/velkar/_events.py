"""The events of the year: the Moon's phases, the seasons, the Moon's
apsides, the planets' conjunctions, oppositions, elongations and
stations, the eclipses, the occultations by the Moon seen from a site, and
the events of comets and asteroids of an element file."""

from __future__ import annotations

from typing import Any, Iterable, List, Optional, Union

import numpy as np

from . import _core
from ._ephemeris import Ephemeris
from ._minor import _minor_records
from ._site import Site
from ._time import Time, almanac

__all__ = ["events"]

_LUNAR_CONTACTS = ("P1", "U1", "U2", "U3", "U4", "P4")
_SOLAR_CONTACTS = ("C1", "C2", "C3", "C4")
_ECLIPSE_KEYS = ("kind", "magnitude", "umbral_magnitude", "penumbral_magnitude", "gamma",
                 "latitude_degrees", "longitude_degrees", "sun_altitude_degrees")
_OCCULTATION_FIELDS = ("limb", "position_angle_degrees", "moon_altitude_degrees",
                       "object_altitude_degrees", "illuminated_fraction")


def _words(kinds: Union[str, Iterable[str]]) -> List[str]:
    words = kinds.split(",") if isinstance(kinds, str) else list(kinds)
    return [w for w in (str(x).strip() for x in words) if w]


def _kinds_mask(kinds: Union[str, Iterable[str]]) -> int:
    mask = 0
    for w in _words(kinds):
        m = _core.sky_event_mask(w)
        if not m:
            raise ValueError(f"events: {w!r} is not a kind of event: phases, seasons, apsides, "
                             "planets, eclipses, lunar_eclipses, solar_eclipses, all, or an event "
                             "name (new_moon, full_moon, march_equinox, perigee, ...)")
        mask |= m
    if not mask:
        raise ValueError("events: no kind of event asked for")
    return mask


# The kinds only comets and asteroids have.
_MINOR_ONLY = _core.sky_event_mask("perihelion") | _core.sky_event_mask("closest_approach")


def _utc_texts(alm: Any, jds: List[Optional[float]]) -> List[Optional[str]]:
    """ISO 8601 UTC of each Julian date, None kept."""
    known = [j for j in jds if j is not None]
    if not known:
        return [None] * len(jds)
    texts = iter(alm.format_utc(np.ascontiguousarray(known, float), 0))
    return [None if j is None else next(texts) for j in jds]


def _eclipse_columns(alm: Any, e: Optional[dict], with_site: bool) -> dict:
    """The flat eclipse columns of one row (None for another event)."""
    d = {k: (e[k] if e else None) for k in _ECLIPSE_KEYS}
    d["eclipse_kind"] = d.pop("kind")
    contacts = _utc_texts(alm, e["contacts_utc"]) if e else [None] * 6
    d.update(zip(_LUNAR_CONTACTS, contacts))
    if not with_site:
        return d
    loc = e["local"] if e else None
    d["local_eclipsed"] = loc["eclipsed"] if loc else None
    d["local_visible"] = loc["visible"] if loc else None
    d["local_kind"] = loc["kind"] if loc else None
    times = _utc_texts(alm, loc["contacts_utc"] + [loc["maximum_utc"]]) if loc else [None] * 5
    d.update(zip(_SOLAR_CONTACTS, times[:4]))
    d["local_maximum"] = times[4]
    d["local_magnitude"] = loc["magnitude"] if loc else None
    d["local_obscuration"] = loc["obscuration"] if loc else None
    alts = (loc["contact_altitudes_degrees"] + [loc["maximum_altitude_degrees"]]) if loc \
        else [None] * 5
    for name, a in zip(_SOLAR_CONTACTS + ("maximum",), alts):
        d["sun_altitude_" + name] = a
    return d


def _tt(when: Any) -> float:
    t = when if isinstance(when, Time) else Time.utc(when)
    return float(np.asarray(t.tt).ravel()[0])


def events(eph: Ephemeris, start: Any, stop: Any, *,
           kinds: Union[str, Iterable[str], None] = None,
           site: Optional[Site] = None, tz: Optional[str] = None,
           model: Optional[str] = None, mag: Optional[float] = None,
           bodies: Any = None, names: Any = None) -> List[dict]:
    """The Moon's principal phases, the equinoxes and solstices, the
    Moon's perigees and apogees, the planets' events (Mercury to Pluto) and
    the eclipses from `start` up to `stop` (a Time, a
    datetime or an ISO 8601 string; at most 200 years apart), seen from the
    Earth's centre, and with a site the occultations by the Moon seen from
    it, as the velkar program's events command finds them.

    kinds : "phases", "seasons", "apsides", "planets", "all" or event names
        ("new_moon", "first_quarter", "full_moon", "last_quarter",
        "march_equinox", "june_solstice", "september_equinox",
        "december_solstice", "perigee", "apogee", "opposition",
        "conjunction", "inferior_conjunction", "superior_conjunction",
        "greatest_elongation_east", "greatest_elongation_west",
        "stationary_retrograde", "stationary_direct", "lunar_eclipse",
        "solar_eclipse", "occultation_disappearance",
        "occultation_reappearance", "perihelion", "closest_approach"; groups
        "eclipses", "lunar_eclipses", "solar_eclipses", "occultations",
        "minor"), a list or a comma-separated string.  "all" without a site
        leaves the occultations out.  None: ("phases", "seasons", "apsides"),
        or "minor" with bodies.
    bodies : a velkar.MinorBodies (or a selection of one): the comets and
        asteroids whose events to find too, on their two-body orbits
        (opposition, conjunction, stations, perihelion at the elements' tp,
        closest approach), as ``velkar events --elements`` finds them;
        "minor" gives theirs alone, "opposition" or "planets" the planets'
        as well.
    names : the names, numbers or designations of the bodies of `bodies`
        to take (None: all of `bodies`).
    site : where the occultations are seen from (needed for them) and where
        the solar eclipses get their local circumstances (the other events
        are geocentric); its ``time_zone`` gives the ``local`` times (tz
        names a zone in its place).
    mag : occultations of stars of catalog V magnitude up to this only
        (None: every star of the bright-star list).
    model : "iau2006" or "iau1980"; None: the ephemeris's ``model``.

    Phases: the Moon's apparent geocentric ecliptic longitude of date minus
    the Sun's at 0, 90, 180, 270 degrees; seasons: the Sun's at 0, 90, 180,
    270; apsides: extrema of the Moon's geometric geocentric distance.
    Sampled every day, refined by a root search to 1e-7 day.

    Returns a list of dicts in time order (ready for a DataFrame): ``event``,
    ``object`` ("Moon", "Sun" or the planet), ``utc`` (ISO 8601), ``jd_tt``, ``jd_utc``,
    ``distance_km`` (apsides; None otherwise), ``distance_au`` (a comet's
    or asteroid's perihelion distance or closest approach; None
    otherwise), ``elongation_degrees``
    (greatest elongations; None otherwise), for occultations (None
    otherwise) ``limb`` ("bright" or "dark": the sunlit half of the limb
    faces the Sun), ``position_angle_degrees`` (of the contact on the
    Moon's limb, north through east), ``moon_altitude_degrees`` and
    ``object_altitude_degrees`` (geometric) and ``illuminated_fraction``
    (the Moon's), and, when a zone is known,
    ``local`` (the clock time with its offset) and ``time_zone``.  When
    eclipses are asked for every row also has flat eclipse columns (None
    for the other events): ``eclipse_kind`` (lunar "penumbral", "partial",
    "total"; solar "partial", "annular", "total", "hybrid"), ``magnitude``,
    ``umbral_magnitude``, ``penumbral_magnitude`` (lunar), ``gamma``,
    ``latitude_degrees``, ``longitude_degrees`` and
    ``sun_altitude_degrees`` (solar: the place of greatest eclipse), the
    lunar contacts ``P1``, ``U1``, ``U2``, ``U3``, ``U4``, ``P4`` (ISO 8601
    UTC, None those that do not occur); with a site the solar eclipses'
    circumstances there: ``local_eclipsed``, ``local_visible``,
    ``local_kind``, ``C1`` .. ``C4``, ``local_maximum``,
    ``local_magnitude``, ``local_obscuration`` and ``sun_altitude_C1`` ..
    ``sun_altitude_C4``, ``sun_altitude_maximum`` (degrees, geometric).
    The shadows, radii and methods are those of the velkar program's
    events command (``velkar events --help``).  Raises ValueError for
    unknown kinds, occultations without a site and bad spans,
    EphemerisRangeError for a span outside the ephemeris.

    Occultations: a planet's centre or a star on the Moon's mean limb
    (radius 1737.4 km) in topocentric places, to better than 0.01 s of the
    model; a contact with the Moon below the horizon is left out.
    """
    if not isinstance(eph, Ephemeris):
        raise ValueError(f"events: expected a velkar.Ephemeris, got {eph!r}")
    if site is not None and not isinstance(site, Site):
        raise ValueError(f"site: expected a velkar.Site, got {site!r}")
    minor = _minor_records(bodies, names, "events")
    if kinds is None:
        kinds = "minor" if minor else ("phases", "seasons", "apsides")
    mask = _kinds_mask(kinds)
    minor_mask = mask & _core.sky_event_mask("minor")
    if minor and not minor_mask:
        raise ValueError("events: kinds name no event of a comet or asteroid (opposition, "
                         "conjunction, stationary_retrograde, stationary_direct, perihelion, "
                         "closest_approach; group minor)")
    # The planets' search: the kinds the word "minor" does not bring.
    others = [w for w in _words(kinds) if w != "minor"]
    mask = (_kinds_mask(others) if others else 0) & ~_MINOR_ONLY
    if not minor and not mask:
        raise ValueError("events: perihelion and closest_approach are events of comets and "
                         "asteroids: give bodies=")
    # Without a site "all" leaves the occultations out; naming them is an
    # error.
    mask = _core.sky_kinds_for_site(mask, ",".join(_words(kinds)), site is not None)
    if mask is None:
        raise ValueError("events: occultations need a site")
    mcode = eph._model_of(model)
    alm = almanac()
    with_site = site is not None
    rows = alm.sky_events(_tt(start), _tt(stop), mask, eph._e, mcode,
                          list(site._tuple()) if site is not None else [],
                          float("nan") if mag is None else float(mag), minor, minor_mask)
    eclipses = bool(mask & (_core.sky_event_mask("eclipses")))
    if not rows:
        return []
    jd = np.ascontiguousarray([r["jd_utc"] for r in rows], float)
    utc = alm.format_utc(jd, 0)
    zone = tz or (site.time_zone if site is not None else None)
    local: Optional[List[str]] = None
    if zone:
        zone = _core.zone_name(zone)
        local = alm.format_offset(jd, _core.zone_offsets(zone, jd), 0)
    out: List[dict] = []
    for i, r in enumerate(rows):
        d = {"event": r["event"], "object": r["object"], "utc": utc[i], "jd_tt": r["jd_tt"],
             "jd_utc": r["jd_utc"], "distance_km": r["distance_km"],
             "distance_au": r["distance_au"],
             "elongation_degrees": r["elongation_degrees"]}
        d.update({k: r[k] for k in _OCCULTATION_FIELDS})
        if local is not None:
            d["local"] = local[i]
            d["time_zone"] = zone
        if eclipses:
            d.update(_eclipse_columns(alm, r["eclipse"], with_site))
        out.append(d)
    return out
