"""velkar.lib passes its arguments through in the library's order and units:
checked against ERFA's implementations of the same models."""

import numpy as np
import pytest

import velkar

erfa = pytest.importorskip("erfa")
lib = velkar.lib
JD = np.array([2433282.5, 2451545.0, 2455197.5, 2460000.25, 2470000.75])
T = (JD - 2451545.0) / 36525.0
ARCSEC = np.degrees(1.0) * 3600.0


def test_models_against_erfa():
    dpsi, deps = lib.nutation_angles(T)
    e_psi, e_eps = erfa.nut80(JD, 0.0)
    assert np.allclose(dpsi, e_psi * ARCSEC, atol=1e-6, rtol=0)
    assert np.allclose(deps, e_eps * ARCSEC, atol=1e-6, rtol=0)
    gmst = lib.sidereal_time(JD, 0.0, 0.0)
    assert np.allclose(gmst, np.degrees(erfa.gmst82(JD, 0.0)) / 15.0, atol=1e-9, rtol=0)
    v = lib.radec2vector(np.array([1.5, 7.25, 19.0]), np.array([-30.0, 5.0, 60.0]), 1.0)
    to = lib.precession(2451545.0, v, JD[3])
    assert np.allclose(to, np.einsum("ij,kj->ki", erfa.pmat76(JD[3], 0.0), v), atol=1e-12)
    mean, true = lib.earthtilt(JD)[:2]
    assert np.allclose(mean, np.degrees(erfa.obl80(JD, 0.0)), atol=1e-9, rtol=0)
    tt, tdb_minus_tt = lib.tdb2tdt(JD)
    assert np.allclose(tdb_minus_tt, erfa.dtdb(JD, 0.0, 0.0, 0.0, 0.0, 0.0), atol=5e-5)


def test_calendar_and_vectors_round_trip():
    y, m, d, h = lib.cal_date(JD)
    jd0, jd1 = erfa.cal2jd(y, m, d)
    assert np.allclose(jd0 + jd1 + h / 24.0, JD, atol=1e-9, rtol=0)
    assert np.allclose(lib.julian_date(y, m, d, h), JD, atol=1e-9, rtol=0)
    ra, dec, st = lib.vector2radec(lib.radec2vector(13.5, -47.25, 3.0))
    assert (st, round(float(ra), 12), round(float(dec), 12)) == (0, 13.5, -47.25)
    pos, vel = lib.starvectors(6.75, -16.7, -0.0379, -121.2, 0.3792, -5.5)
    assert pos.shape == (3,) and np.linalg.norm(pos) == pytest.approx(206264.806 / 0.3792,
                                                                      rel=1e-6)
    assert lib.constants["T0"] == 2451545.0 and lib.constants["C"] == pytest.approx(173.1446,
                                                                                    rel=1e-6)


def test_modern_functions_against_erfa():
    dpsi, deps = lib.nutation_2000a(JD)
    e_psi, e_eps = erfa.nut06a(JD, 0.0)
    assert np.allclose(dpsi, e_psi * ARCSEC, atol=1e-9, rtol=0)
    assert np.allclose(deps, e_eps * ARCSEC, atol=1e-9, rtol=0)
    r = lib.bpn_2006(JD)
    assert r.shape == (5, 3, 3)
    assert np.allclose(r, erfa.pnm06a(JD, 0.0), atol=1e-12, rtol=0)
    assert np.allclose(lib.era(JD), erfa.era00(JD, 0.0), atol=1e-12, rtol=0)
    hours = 12.0 / np.pi
    assert np.allclose(lib.gmst_2006(JD, JD), erfa.gmst06(JD, 0.0, JD, 0.0) * hours,
                       atol=1e-10, rtol=0)
    assert np.allclose(lib.gast_2006(JD, JD), erfa.gst06a(JD, 0.0, JD, 0.0) * hours,
                       atol=1e-10, rtol=0)
    assert np.allclose(lib.ee_2006(JD), erfa.ee06a(JD, 0.0) * hours * 3600.0, atol=1e-7,
                       rtol=0)
