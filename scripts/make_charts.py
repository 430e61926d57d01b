#!/usr/bin/python3
"""Draws the two charts the README shows, with the installed velkar package:

  docs/sky_chart.png       the sky above Mauna Kea on 2026-12-20 at 21:00 HST
  docs/altitude_curves.png the Moon, planets and bright stars through that night

Run with the Python that has velkar installed (scripts/test.sh makes one in
build/venv):

  build/venv/bin/python scripts/make_charts.py [OUTPUT_DIR]
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")

import velkar  # noqa: E402
import velkar.plot  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "docs")
os.makedirs(out, exist_ok=True)
eph = velkar.Ephemeris()
site = velkar.Site.named("mauna-kea", temperature=2.0, pressure=615.0)
t = velkar.Time.utc("2026-12-21T07:00:00Z")  # 21:00 Hawaii time, 20 December
velkar.plot.sky_chart(eph, t, site, path=os.path.join(out, "sky_chart.png"))
velkar.plot.altitude_curves(eph, ["moon", "mars", "jupiter", "saturn", "Sirius", "Vega",
                                  "Canopus"], site, "2026-12-20",
                            path=os.path.join(out, "altitude_curves.png"))
print("wrote", os.path.join(out, "sky_chart.png"), "and", os.path.join(out, "altitude_curves.png"))
