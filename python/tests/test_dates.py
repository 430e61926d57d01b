"""Dates as text: hostile and out-of-range input refused in words, every
printed date checked against Python's own calendar, and clock times of
real time zones across their daylight-saving changes."""

import datetime as dt
import warnings

import numpy as np
import pytest

import velkar


@pytest.mark.parametrize("text", [
    "2026-01-01T00:00:00." + "0" * 50000 + "Z",   # once a crash of the interpreter
    "2026-01-01T00:00:00" + " " * 30000 + "Z",
    "jd:" + "9" * 100,
])
def test_long_text_is_refused_before_it_is_read(text):
    with pytest.raises(ValueError, match="more than the 64"):
        velkar.Time.utc(text)


@pytest.mark.parametrize("text", ["40000-01-01", "-5000-01-01", "10000-01-01"])
def test_years_outside_the_calendar_range_name_it(text):
    with pytest.raises(ValueError, match="-4712 to 9999"):
        velkar.Time.utc(text)


def test_every_day_of_two_spans_agrees_with_pythons_calendar():
    # The first and the last four centuries of datetime's years, read and
    # printed back; the Julian date from the proleptic Gregorian ordinal.
    days = [dt.date(1, 1, 1) + dt.timedelta(d) for d in range(146097)]
    days += [dt.date(9600, 1, 1) + dt.timedelta(d) for d in range(146097)]
    texts = [d.isoformat() for d in days]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        t = velkar.Time.utc(texts)
    want = np.array([d.toordinal() + 1721424.5 for d in days])
    assert np.array_equal(t.utc, want)
    assert list(t.utc_iso(0)) == [s + "T00:00:00Z" for s in texts]


def test_julian_dates_beyond_the_calendar_print_in_full():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        t = velkar.Time.utc(["jd:100000000", "jd:0", "jd:1721058.5"])
    assert list(t.utc_iso(0)) == ["+269078-08-07T12:00:00Z", "-4713-11-24T12:00:00Z",
                                  "-0001-12-31T00:00:00Z"]


@pytest.mark.parametrize("value,tz,utc", [
    ("2026-12-21T22:00", "Asia/Tokyo", "2026-12-21T13:00:00Z"),
    ("2026-12-21T22:00", None, "2026-12-21T22:00:00Z"),
    ("2026-12-21T22:00Z", "Asia/Tokyo", "2026-12-21T22:00:00Z"),
    ("2026-10-25T02:30", "Europe/Oslo", "2026-10-25T00:30:00Z"),   # the earlier of two
    ("2026-04-05T12:00", "America/Santiago", "2026-04-05T16:00:00Z"),
    (dt.datetime(2026, 3, 29, 3, 0), "Europe/Oslo", "2026-03-29T01:00:00Z"),
    (np.array(["2026-06-21T12:00"], dtype="datetime64[s]"), "Europe/Oslo",
     "2026-06-21T10:00:00Z"),
])
def test_naive_times_are_read_in_the_zone(value, tz, utc):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        t = velkar.Time.utc(value, tz=tz)
    assert np.ravel(t.utc_iso(0))[0] == utc


def test_zone_refusals_and_local_text(monkeypatch):
    with pytest.raises(ValueError, match="does not exist in Europe/Oslo"):
        velkar.Time.utc("2026-03-29T02:30", tz="Europe/Oslo")
    with pytest.raises(ValueError, match="unknown time zone 'Mars/Olympus_Mons'"):
        velkar.Time.utc("2026-03-29T02:30", tz="Mars/Olympus_Mons")
    t = velkar.Time.utc(["2026-03-29T00:59:59Z", "2026-03-29T01:00:00Z"])
    assert list(t.local_iso("Europe/Oslo", 0)) == ["2026-03-29T01:59:59+01:00",
                                                  "2026-03-29T03:00:00+02:00"]
    monkeypatch.setenv("TZ", ":Asia/Tokyo")
    assert velkar.Time.utc("2016-12-31T23:59:60.5Z").local_iso(decimals=1) == \
        "2017-01-01T08:59:60.5+09:00"


def test_rise_set_night_in_the_observatorys_zone(eph):
    paranal = velkar.Site.named("paranal")
    assert paranal.time_zone == "America/Santiago"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        night = velkar.rise_set(eph, "sun", paranal, "2026-12-21", night=True)
        tromso = velkar.rise_set(eph, "sun", velkar.Site(69.6492, 18.9553), "2026-06-21",
                                 tz="Europe/Oslo", twilight=False)
    kinds = [e["event"] for e in night]
    assert kinds[1:] == ["set", "civil_dusk", "nautical_dusk", "astronomical_dusk",
                         "astronomical_dawn", "nautical_dawn", "civil_dawn", "rise"]
    assert {e["date"] for e in night} == {"2026-12-21"}
    assert all(e["local"].endswith("-03:00") for e in night)
    assert night[-1]["local"].startswith("2026-12-22T06:")
    assert (tromso[0]["event"], tromso[0]["date"]) == ("always_up", "2026-06-21")
