"""The charts render to PNG and SVG."""

import pytest


def test_charts_render(eph, tmp_path):
    import matplotlib.pyplot as plt

    import velkar.plot

    site = velkar.Site(-24.6272, -70.4042, 2635.0)
    t = velkar.Time.utc("2026-06-15T03:00:00Z")
    png = tmp_path / "sky.png"
    fig = velkar.plot.sky_chart(eph, t, site, path=str(png))
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    labels = {a.get_text() for a in fig.axes[0].texts}
    assert "Antares" in labels or "Acrux" in labels  # southern winter night sky
    plt.close(fig)

    svg = tmp_path / "night.svg"
    fig = velkar.plot.altitude_curves(eph, ["moon", "saturn", "Antares"], site, "2026-06-14",
                                      path=str(svg))
    assert b"<svg" in svg.read_bytes()[:500]
    assert [l.get_label() for l in fig.axes[0].lines][:3] == ["Moon", "Saturn", "Antares"]
    plt.close(fig)
    with pytest.raises(ValueError, match="unknown object 'Vulcan'"):
        velkar.plot.altitude_curves(eph, ["Vulcan"], site, "2026-06-14")


def test_sky_chart_labels_do_not_overlap(eph):
    """Saturn and Neptune, Uranus and Aldebaran and the Moon stand close
    together above Mauna Kea on the evening of 2026-12-20: every label must
    still stand clear of the others and of the markers."""
    import matplotlib.pyplot as plt

    import velkar.plot

    site = velkar.Site.named("mauna-kea", temperature=2.0, pressure=615.0)
    fig = velkar.plot.sky_chart(eph, velkar.Time.utc("2026-12-21T07:00:00Z"), site)
    renderer = fig.canvas.get_renderer()
    ax = fig.axes[0]
    boxes = [(a.get_text(), a.get_window_extent(renderer)) for a in ax.texts]
    # The altitude rings' labels too.
    boxes += [(r.get_text(), r.get_window_extent(renderer)) for r in ax.get_yticklabels()
              if r.get_text()]
    assert {"Saturn", "Neptune", "Uranus", "Moon", "Aldebaran"} <= {n for n, _ in boxes}
    for i, (n1, b1) in enumerate(boxes):
        for n2, b2 in boxes[i + 1:]:
            assert not b1.overlaps(b2), f"labels {n1} and {n2} overlap"
    plt.close(fig)


def test_altitude_curves_in_the_sites_local_time(eph, tmp_path):
    """Paranal keeps Chile's time: the night of 2026-12-21 runs from 12:00
    local (15:00 UTC) on the axis; the Moon carries a dark edge, so that it
    shows on the day band; stars are found as the almanac finds names."""
    import matplotlib.dates as mdates
    import matplotlib.pyplot as plt

    import velkar.plot

    site = velkar.Site.named("paranal")
    png = tmp_path / "night.png"
    fig = velkar.plot.altitude_curves(eph, ["moon", "antares", "HIP 30438"], site, "2026-12-21",
                                      path=str(png))
    ax = fig.axes[0]
    assert ax.get_xlabel() == "local time (America/Santiago)"
    first = mdates.num2date(ax.lines[0].get_xdata(orig=False)[0])
    assert (first.hour, first.minute) == (12, 0)
    moon, antares, canopus = ax.lines[:3]
    assert (antares.get_label(), canopus.get_label()) == ("Antares", "Canopus")
    assert moon.get_path_effects() and not antares.get_path_effects()
    plt.close(fig)
