"""Time scales reproduce published values: leap seconds (IERS Bulletin C),
UT1 - UTC and polar motion (IERS EOP C04), checked against ERFA and astropy
as independent readers."""

import datetime as dt
import warnings

import numpy as np
import pytest

import velkar


def test_leap_second_of_2016():
    # TAI - UTC went from 36 s to 37 s at 2017-01-01 0h (Bulletin C 52):
    # TT - UTC = TAI - UTC + 32.184 s.
    t = velkar.Time.utc(["2016-12-31T23:59:59Z", "2016-12-31T23:59:60.5Z",
                         "2017-01-01T00:00:00Z", "2017-01-01T00:00:01+00:00"])
    assert list(t.tt_minus_utc) == [68.184, 68.184, 69.184, 69.184]
    assert list(t.utc_iso(1)) == ["2016-12-31T23:59:59.0Z", "2016-12-31T23:59:60.5Z",
                                  "2017-01-01T00:00:00.0Z", "2017-01-01T00:00:01.0Z"]
    # The leap second is a second of TT: 23:59:59 to 00:00:00 is two seconds.
    # (to the resolution of a Julian date in one double, about 40 microseconds)
    assert (t.tt[2] - t.tt[0]) * 86400.0 == pytest.approx(2.0, abs=1e-4)


def test_tai_minus_utc_agrees_with_erfa():
    erfa = pytest.importorskip("erfa")
    years = np.arange(1972, 2026)
    iso = [f"{y}-07-15T12:00:00Z" for y in years]
    t = velkar.Time.utc(iso)
    ref = np.array([erfa.dat(int(y), 7, 15, 0.5) for y in years])
    assert np.array_equal(t.tai_minus_utc, ref)


def test_ut1_and_pole_from_the_c04_series():
    # IERS EOP C04 (IAU 2000), 2017-01-01: UT1 - UTC 0.5912977 s,
    # x 0.080406", y 0.263110".
    t = velkar.Time.utc("2017-01-01")
    assert float(t.ut1_minus_utc) == pytest.approx(0.5912977, abs=1e-9)
    assert (float(t.pole_x), float(t.pole_y)) == pytest.approx((0.080406, 0.263110), abs=1e-9)
    assert int(t.dut1_source) == 0
    # Between daily values: astropy's reader of the same series, interpolated.
    iers = pytest.importorskip("astropy.utils.iers")
    from astropy.time import Time as ATime

    path = velkar.almanac().sources()["eop_path"]
    b = iers.IERS_B.open(path)
    jd = np.array([2451545.0, 2455197.75, 2459016.25])
    t = velkar.Time.utc(jd)
    a = ATime(jd, format="jd", scale="utc")
    assert np.allclose(t.ut1_minus_utc, b.ut1_utc(a).value, atol=1e-8)
    px, py = b.pm_xy(a)
    assert np.allclose(t.pole_x, px.value, atol=1e-8)
    assert np.allclose(t.ut1, t.utc + t.ut1_minus_utc / 86400.0, atol=1e-10)
    assert np.allclose(t.delta_t, t.tt_minus_utc - t.ut1_minus_utc)


def test_inputs_agree_and_scales_invert():
    iso = ["2020-02-29T06:30:00Z", "2024-12-31T23:00:00Z", "1965-03-15T18:45:00Z"]
    a = velkar.Time.utc(iso)
    b = velkar.Time.utc(np.array(["2020-02-29T06:30", "2024-12-31T23:00", "1965-03-15T18:45"],
                                 dtype="datetime64[ns]"))
    c = velkar.Time.utc([dt.datetime(2020, 2, 29, 6, 30),
                         dt.datetime(2025, 1, 1, 0, 0, tzinfo=dt.timezone(dt.timedelta(hours=1))),
                         dt.datetime(1965, 3, 15, 18, 45)])
    for other in (b, c):
        assert np.allclose(other.tt, a.tt, atol=1e-9, rtol=0)
    back = velkar.Time.tt(a.tt)
    assert np.allclose(back.utc, a.utc, atol=2e-11, rtol=0)
    tdb = velkar.Time.tdb(a.tdb)
    assert np.allclose(tdb.tt, a.tt, atol=2e-11, rtol=0)
    tt_from_lib, tdb_minus_tt = velkar.lib.tdb2tdt(a.tdb)
    assert np.allclose(a.tdb_minus_tt, tdb_minus_tt, atol=1e-9)
    assert a.tt.shape == (3,) and velkar.Time.utc(iso[0]).tt.shape == ()


def test_outside_the_data_the_delta_t_model():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        t = velkar.Time.tt(2415020.5)  # 1900 January 0.5 + 0.5
    # Espenak and Meeus (2006), 1900-1920: Delta T = -2.79 s at 1900.0.
    assert float(t.delta_t) == pytest.approx(-2.79, abs=0.02)
    # Past the data: UT1 - UTC predicted (source 4), the pole held (3).
    future = velkar.Time.utc("2026-12-22")
    assert int(future.dut1_source) == 4 and int(future.pole_source) == 3
    assert float(future.pole_x) == 0.149881


@pytest.mark.parametrize("value,match", [
    ("2026-13-01", "2026-13-01"),
    ("yesterday", "yesterday"),
    (["2026-01-01", 12], "bad date .12."),
])
def test_bad_dates(value, match):
    with pytest.raises(ValueError, match=match):
        velkar.Time.utc(value)


def test_non_finite_julian_date():
    with pytest.raises(ValueError, match="finite"):
        velkar.Time.tt([2451545.0, np.inf])


def test_instants_on_threads_equal_one_thread():
    """The almanac's rows shared among threads give the same bits as one
    thread, across 1961 (before it UTC is taken as UT1), leap seconds and
    the end of the Earth orientation data."""
    jd = np.concatenate([2437300.5 + np.arange(0.0, 60.0, 0.37),             # 1961
                         2441317.5 + np.arange(-2.0, 2.0, 1.0 / 86400.0 * 97),  # 1972-01-01
                         2451545.0 + np.arange(0.0, 10000.0, 0.7)])             # to 2027
    one = velkar.almanac().instants(2, jd, np.nan, np.nan, np.nan, 1)
    every = velkar.almanac().instants(2, jd, np.nan, np.nan, np.nan, 0)
    assert one.keys() == every.keys()
    for k, v in one.items():
        if k == "message":
            assert v == every[k]
        else:
            np.testing.assert_array_equal(v, every[k], err_msg=k)
    with pytest.raises(ValueError, match="threads"):
        velkar.almanac().instants(2, jd, np.nan, np.nan, np.nan, -1)


def test_cel_pole_of_tt_dates_equals_the_instants():
    """The celestial-pole offsets formed alone for TT dates (as the
    geocentric places under iau2006 take them) are the instants' own,
    before, inside and after the Earth orientation data."""
    jd = np.concatenate([2437000.5 + np.arange(0.0, 900.0, 0.9),  # 1960 to 1962
                         2451545.0 + np.arange(0.0, 10000.0, 0.37)])  # to 2027, past the data
    t = velkar.Time.tt(jd)
    dx, dy, src = velkar.almanac().cel_pole_tt(jd, 0)
    np.testing.assert_array_equal(dx, t.cel_pole_dx)
    np.testing.assert_array_equal(dy, t.cel_pole_dy)
    assert set(np.unique(src)) >= {0, 3}  # from the data, and held after its end


def test_planet_at_tt_dates_equals_planet_at_their_instants(eph):
    jd = 2459000.5 + np.arange(0.0, 1000.0, 0.61)
    for site in (None, velkar.Site.named("greenwich")):
        a = eph.planet("mars", jd, site=site, threads=0)
        b = eph.planet("mars", velkar.Time.tt(jd), site=site, threads=1)
        for k in ("ra_hours", "dec_degrees", "distance_au"):
            np.testing.assert_array_equal(getattr(a, k), getattr(b, k))
