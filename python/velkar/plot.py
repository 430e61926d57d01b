"""Charts for planning a night, drawn with matplotlib.

``sky_chart(eph, t, site)`` draws the sky above a site at one instant
(azimuth around, altitude inwards to the zenith at the centre: the Sun, the
Moon, the planets and the bright stars, labelled).  ``altitude_curves(eph,
names, site, night)`` draws the altitude of each object through a night,
with day, the three twilights and night shaded.  Both return the matplotlib
Figure, and save it when given a path (PNG, SVG, or any format matplotlib
writes, chosen by the file's extension).
"""

from __future__ import annotations

import datetime as _dt
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy as np

from ._ephemeris import Ephemeris
from ._names import BODIES
from ._site import Site
from ._sky import _Clock, _night_span, bright_stars, named_star
from ._time import Time

__all__ = ["sky_chart", "altitude_curves"]

_BODY_STYLE: Dict[str, Dict[str, Any]] = {
    "sun": dict(color="#f5b800", s=260, marker="o", edgecolors="#c07000"),
    "moon": dict(color="#b8b8b8", s=180, marker="o", edgecolors="#606060"),
    "mercury": dict(color="#9c7c5c", s=40, marker="o"),
    "venus": dict(color="#e0c060", s=70, marker="o"),
    "mars": dict(color="#d0452a", s=55, marker="o"),
    "jupiter": dict(color="#c89a6a", s=80, marker="o"),
    "saturn": dict(color="#d8c080", s=65, marker="o"),
    "uranus": dict(color="#70c0c8", s=40, marker="o"),
    "neptune": dict(color="#4060d0", s=40, marker="o"),
    "pluto": dict(color="#806060", s=20, marker="o"),
}
_SOLAR_SYSTEM = ["sun", "moon", "mercury", "venus", "mars", "jupiter", "saturn", "uranus",
                 "neptune", "pluto"]


def _pyplot():
    import matplotlib

    import matplotlib.pyplot as plt

    return matplotlib, plt


def _site_text(site: Site) -> str:
    ns = "N" if site.lat >= 0 else "S"
    ew = "E" if site.lon >= 0 else "W"
    return f"{abs(site.lat):.3f}°{ns} {abs(site.lon):.3f}°{ew}, {site.height:.0f} m"


def sky_chart(eph: Ephemeris, t: Any, site: Site, *, stars: bool = True,
              magnitude_limit: float = 1.5, refraction: str = "standard",
              path: Optional[str] = None, figsize: Sequence[float] = (8.0, 8.5),
              model: Optional[str] = None):
    """The sky above a site at one instant, on a polar chart.

    eph : the ephemeris; t : one instant (a :class:`velkar.Time`, or a UTC
    ISO string); site : a :class:`velkar.Site`.  Azimuth runs from north at
    the top through east on the left (as the sky is seen looking up), the
    horizon is the outer circle and the zenith the centre; objects above the
    horizon (refracted altitude) are drawn and labelled: the Sun, the Moon,
    Mercury to Pluto and, with ``stars``, the built-in bright stars up to
    ``magnitude_limit``, sized by magnitude.  ``model``: "iau2006" or
    "iau1980" (None: the ephemeris's).  Saves to ``path`` when given.
    Returns the matplotlib Figure.
    """
    _, plt = _pyplot()
    if isinstance(t, str):
        t = Time.utc(t)
    if not isinstance(t, Time) or t.shape != ():
        raise ValueError("sky_chart: t must be one instant (a scalar velkar.Time or an ISO string)")
    fig = plt.figure(figsize=figsize)
    ax = fig.add_subplot(projection="polar")
    ax.set_theta_zero_location("N")
    ax.set_theta_direction(1)  # east to the left of north, as seen looking up
    ax.set_facecolor("#0b1a33")
    ax.set_rlim(0.0, 90.0)
    ax.set_rticks([30, 60])
    ax.set_yticklabels(["60°", "30°"], color="#8fa3c0", fontsize=8)
    ax.set_xticks(np.radians([0, 45, 90, 135, 180, 225, 270, 315]))
    ax.set_xticklabels(["N", "NE", "E", "SE", "S", "SW", "W", "NW"])
    ax.grid(color="#3a5070", linewidth=0.6)

    # Markers first, labels after: each label takes the first of a few
    # places around its object where it overlaps no marker and no label
    # already placed (the Sun, the Moon and the planets choose first, then
    # the stars from the brightest), else the place where it overlaps least.
    labels = []  # (text, theta, r, marker radius in points, text style)
    if stars:
        cat = bright_stars()
        keep = cat["vmag"] <= magnitude_limit
        sub = {k: v[keep] for k, v in cat.items()}
        p = eph.stars(sub, t, site=site, refraction=refraction, model=model)
        up = p.altitude_degrees > 0
        size = 6.0 * (2.2 - np.clip(sub["vmag"], -1.5, 2.0)) ** 2
        ax.scatter(np.radians(p.azimuth_degrees[up]), 90.0 - p.altitude_degrees[up],
                   s=size[up], color="white", edgecolors="none", zorder=3)
        order = np.argsort(sub["vmag"][up], kind="stable")
        for k in order:
            labels.append((str(sub["name"][up][k]), np.radians(p.azimuth_degrees[up][k]),
                           90.0 - p.altitude_degrees[up][k], np.sqrt(size[up][k]) / 2.0,
                           dict(color="#d8e4f0", fontsize=7, zorder=4)))

    bodies = []
    for name in _SOLAR_SYSTEM:
        p = eph.planet(name, t, site=site, refraction=refraction, model=model)
        if p.altitude_degrees <= 0:
            continue
        style = _BODY_STYLE[name]
        theta, r = float(np.radians(p.azimuth_degrees)), 90.0 - float(p.altitude_degrees)
        ax.scatter([theta], [r], zorder=5, **style)
        bodies.append((name.capitalize(), theta, r, np.sqrt(style["s"]) / 2.0,
                       dict(color="#ffd890", fontsize=9, fontweight="bold", zorder=6)))
    # The altitude rings' labels are in place before the objects' labels,
    # which keep clear of them.
    fig.canvas.draw()
    renderer = _renderer(fig)
    rings = [lab.get_window_extent(renderer) for lab in ax.get_yticklabels() if lab.get_text()]
    _place_labels(fig, ax, bodies + labels, [(b.x0, b.y0, b.x1, b.y1) for b in rings])
    ax.set_title(f"Sky at {t.utc_iso(0)}\n{_site_text(site)}", pad=18)
    if path is not None:
        fig.savefig(path, bbox_inches="tight")
    return fig


# Places tried for a label, as (dx, dy) in units of the marker's radius plus
# a gap, with the text's alignment: right, above right, below right, left,
# above left, below left, above, below; then the same twice as far out.
_LABEL_PLACES = [(1, -0.35, "left", "center"), (0.8, 0.8, "left", "bottom"),
                 (0.8, -0.8, "left", "top"), (-1, -0.35, "right", "center"),
                 (-0.8, 0.8, "right", "bottom"), (-0.8, -0.8, "right", "top"),
                 (0, 1, "center", "bottom"), (0, -1, "center", "top")]


def _renderer(fig):
    get = getattr(fig.canvas, "get_renderer", None)
    return get() if get is not None else fig._get_renderer()


def _place_labels(fig, ax, items, avoid=()) -> None:
    """Labels for the markers of items (text, theta, r, marker radius in
    points, text style), each at the first candidate place that overlaps no
    marker, no box of avoid (pixels: x0, y0, x1, y1) and no earlier label,
    else where it overlaps least."""
    renderer = _renderer(fig)
    px_per_pt = fig.dpi / 72.0
    centres = ax.transData.transform([(it[1], it[2]) for it in items]) if items else []
    # Every marker's box in pixels.
    taken = []
    for (cx, cy), it in zip(centres, items):
        rad = it[3] * px_per_pt
        taken.append((cx - rad, cy - rad, cx + rad, cy + rad))
    fixed = list(avoid)

    def overlap(box, others, skip):
        area = 0.0
        for j, o in enumerate(others):
            if j == skip:
                continue
            w = min(box[2], o[2]) - max(box[0], o[0])
            h = min(box[3], o[3]) - max(box[1], o[1])
            if w > 0 and h > 0:
                area += w * h
        return area

    placed: List[Tuple[float, float, float, float]] = []
    for k, (text, theta, r, radius, style) in enumerate(items):
        best_cost, best_ann, best_box = float("inf"), None, (0.0, 0.0, 0.0, 0.0)
        for scale in (1.0, 2.2):
            for dx, dy, ha, va in _LABEL_PLACES:
                gap = (radius + 3.0) * scale
                ann = ax.annotate(text, (theta, r), xytext=(dx * gap, dy * gap),
                                  textcoords="offset points", ha=ha, va=va, **style)
                bb = ann.get_window_extent(renderer)
                box = (bb.x0, bb.y0, bb.x1, bb.y1)
                cost = (overlap(box, taken, k) + overlap(box, placed, -1)
                        + overlap(box, fixed, -1))
                if cost < best_cost:
                    if best_ann is not None:
                        best_ann.remove()
                    best_cost, best_ann, best_box = cost, ann, box
                else:
                    ann.remove()
                if best_cost == 0.0:
                    break
            if best_cost == 0.0:
                break
        placed.append(best_box)


def _datetimes(jd_utc: np.ndarray) -> list:
    base = _dt.datetime(2000, 1, 1, 12, 0, 0)
    return [base + _dt.timedelta(days=float(d) - 2451545.0) for d in jd_utc]


def altitude_curves(eph: Ephemeris, names: Sequence[str], site: Site, night: Any, *,
                    step_minutes: float = 5.0, refraction: str = "standard",
                    path: Optional[str] = None, figsize: Sequence[float] = (10.0, 5.5),
                    model: Optional[str] = None):
    """The altitude of each named object through a night at a site, with the
    twilights shaded.

    names : bodies ("moon", "mars", ...) or bright stars ("Vega", ...);
    night : the date of the evening ("2026-12-20", a datetime.date or a
    Time); the chart runs from noon of that date to the next noon in the
    site's time zone (``site.time_zone``, else UTC, as rise_set takes it), sampled
    every ``step_minutes``.  Shading follows the Sun's
    geometric altitude: day, civil twilight (0 to -6 degrees), nautical (to
    -12), astronomical (to -18), night.  Times on the axis are the clock
    times of that zone.  The Moon's curve is drawn with a dark edge, so
    that it shows on the pale day band as on the night.
    ``model``: "iau2006" or "iau1980" (None: the ephemeris's).  Saves to
    ``path`` when given.  Returns the matplotlib Figure.
    """
    matplotlib, plt = _pyplot()
    import matplotlib.dates as mdates

    if not names:
        raise ValueError("altitude_curves: no objects named")
    if step_minutes <= 0:
        raise ValueError("altitude_curves: step_minutes must be positive")
    start, end = _night_span(night, site)
    jd = start + np.arange(0.0, end - start + 1e-9, step_minutes / 1440.0)
    t = Time.utc(jd)
    clock = _Clock(site, None, None)
    x = _datetimes(jd + clock.offsets(jd) / 24.0)
    sun = eph.planet("sun", t, site=site, refraction="none", model=model).altitude_degrees

    fig, ax = plt.subplots(figsize=figsize)
    bands = [(0.0, 90.0, "#dbe9f7"), (-6.0, 0.0, "#9fb6d3"), (-12.0, -6.0, "#6f87ab"),
             (-18.0, -12.0, "#465d82"), (-90.0, -18.0, "#22324f")]
    labels = ["day", "civil twilight", "nautical twilight", "astronomical twilight", "night"]
    # Each sample's band; runs of one band shaded edge to edge (the edges
    # half-way between samples).
    band = np.select([sun > 0.0, sun > -6.0, sun > -12.0, sun > -18.0], [0, 1, 2, 3], 4)
    edges = [x[0]] + [x[i] + (x[i + 1] - x[i]) / 2 for i in range(len(x) - 1)] + [x[-1]]
    shown = set()
    i = 0
    while i < len(band):
        j = i
        while j + 1 < len(band) and band[j + 1] == band[i]:
            j += 1
        b = int(band[i])
        ax.axvspan(edges[i], edges[j + 1], color=bands[b][2], linewidth=0,
                   label=None if b in shown else labels[b])
        shown.add(b)
        i = j + 1

    import matplotlib.patheffects as patheffects

    colors = matplotlib.rcParams["axes.prop_cycle"].by_key()["color"]
    for k, name in enumerate(names):
        if name.lower() in BODIES:
            p = eph.planet(name, t, site=site, refraction=refraction, model=model)
        else:
            try:
                star = named_star(name)
            except ValueError:
                raise ValueError(f"altitude_curves: unknown object {name!r}: expected a body "
                                 "or a named star of the built-in catalog") from None
            p = eph.stars(star, t[:, None], site=site, refraction=refraction, model=model)
            name = str(star["name"][0])
        alt = np.ravel(p.altitude_degrees)
        style = _BODY_STYLE.get(name.lower(), {})
        edge = ([patheffects.Stroke(linewidth=4.0, foreground="#303030"), patheffects.Normal()]
                if name.lower() == "moon" else None)
        ax.plot(x, alt, color=style.get("color", colors[k % len(colors)]), linewidth=2,
                label=name if name.lower() not in BODIES else name.capitalize(),
                path_effects=edge)
    ax.axhline(0.0, color="black", linewidth=0.8)
    ax.set_ylim(0.0, 90.0)
    ax.set_xlim(x[0], x[-1])
    ax.set_ylabel("altitude (degrees)")
    ax.set_xlabel(f"local time ({clock.name})")
    ax.xaxis.set_major_formatter(mdates.DateFormatter("%H:%M"))
    ax.set_title(f"Night of {clock.texts(start)[0][:10]}, {_site_text(site)}")
    ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=8, frameon=False)
    fig.tight_layout()
    if path is not None:
        fig.savefig(path, bbox_inches="tight")
    return fig
