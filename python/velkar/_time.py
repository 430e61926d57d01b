"""Instants in every time scale, with the Earth orientation of each.

Every conversion is done by the almanac library that the velkar program
uses: the leap-second table (of those found, the one with the latest
expiry), UT1 - UTC and polar motion from the IERS Earth orientation data
(the user's downloaded finals2000A.all or the bundled C04 series), past
the data UT1 - UTC predicted from its last year, and far from any data
Delta T from the Espenak and Meeus (2006) expressions.
"""

from __future__ import annotations

import datetime as _dt
import os
import warnings
from typing import Any, Callable, Optional, Sequence, Tuple, Type, overload

import numpy as np

from . import _core
from ._calendar import julian_date
from ._errors import DataWarning
from ._names import SCALES

__all__ = ["Time", "almanac", "set_almanac"]

_almanac = None


def _package_data(name: str) -> Optional[str]:
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", name)
    return path if os.path.exists(path) else None


def almanac():
    """The almanac (leap seconds and Earth orientation) that Time uses.

    Opened at first use by the lookup of ``velkar.data``: of the leap-second
    tables found, the one with the latest expiry; of the Earth orientation
    files (VELKAR_EOP, the user's finals2000A.all, the copy bundled with the
    package), the one reaching furthest.  ``almanac().sources()`` says which,
    ``velkar.data.status()`` lists them all.
    """
    global _almanac
    if _almanac is None:
        eop = os.environ.get("VELKAR_EOP") or _core.default_eop_path()
        if eop is None:
            for name in sorted(os.listdir(os.path.join(os.path.dirname(__file__), "data"))):
                if name.startswith("eop") or name.startswith("finals"):
                    eop = _package_data(name)
                    break
        _almanac = _core.Almanac(None, eop)
    return _almanac


def reset_almanac() -> None:
    """Drops the almanac Time uses, so that the next use opens it again by
    the lookup (after ``velkar.data.update()``)."""
    global _almanac
    _almanac = None
    _warned.clear()


# The causes of DataWarning already given, once each.
_warned: set = set()

_CAUSES = (
    ("dut1_source", 4, "predicted",
     "UT1-UTC is predicted past the Earth orientation data (error about 0.08 s a year past "
     "it, 0.2 s after two)"),
    ("dut1_source", 3, "held", "UT1-UTC is held at the Earth orientation data's last value"),
    ("dut1_source", 1, "modelled",
     "UT1-UTC is estimated without Earth orientation data (from the leap seconds' dates, or "
     "the Delta T model; within 0.9 s while UTC has leap seconds)"),
    ("leap_expired", 1, "expired",
     "the date is past the leap-second table's expiry: TAI-UTC keeps its last value, and a "
     "leap second announced since would be missing"),
)


def _warn_data(cols: dict) -> None:
    """One DataWarning per cause that any of the instants rests on."""
    for column, value, cause, text in _CAUSES:
        if cause in _warned or not (cols[column] == value).any():
            continue
        _warned.add(cause)
        warnings.warn(text + "; velkar.data.status() shows the tables in use, "
                      "velkar.data.update() fetches current ones", DataWarning, stacklevel=4)


def set_almanac(leap_seconds: Optional[str] = None, eop: Optional[str] = None) -> None:
    """Replaces the almanac Time uses: leap_seconds a leap-seconds.list file
    (None: the default, "": the built-in table), eop an IERS C04 or
    finals2000A file (None: the default, "": none, the Delta T model for
    every date).  Raises ValueError when a named file cannot be read."""
    global _almanac
    _almanac = _core.Almanac(leap_seconds, eop)
    _warned.clear()


def _datetime64_to_utc_jd(values: np.ndarray) -> np.ndarray:
    """UTC Julian dates of numpy datetime64 values (which count no leap
    seconds), through the library's calendar."""
    ns = values.astype("datetime64[ns]")
    if np.isnat(ns).any():
        raise ValueError("Time.utc: NaT in the dates")
    days = ns.astype("datetime64[D]")
    month_starts = days.astype("datetime64[M]")
    year_starts = days.astype("datetime64[Y]")
    years = year_starts.astype(np.int64).astype(float) + 1970.0
    months = (month_starts - year_starts.astype("datetime64[M]")).astype(np.int64) + 1.0
    mdays = (days - month_starts.astype("datetime64[D]")).astype(np.int64) + 1.0
    hours = (ns - days).astype(np.int64) / 3.6e12
    return julian_date(years, months, mdays, hours)


# The constructors of Time from dates in each scale (Time.tt(jd), ...),
# reached through the class attributes below.

def _make_tt(cls: "Type[Time]", jd: Any, *, dut1: Optional[float] = None,
               pole: Optional[Sequence[float]] = None) -> "Time":
    """Instants from TT Julian dates (days; float or array).  dut1
    (UT1 - UTC, seconds) and pole (x, y arcseconds) override the Earth
    orientation data."""
    return cls._from_jd("tt", jd, dut1, pole)


def _make_tdb(cls: "Type[Time]", jd: Any, *, dut1: Optional[float] = None,
               pole: Optional[Sequence[float]] = None) -> "Time":
    """Instants from TDB Julian dates (days; float or array)."""
    return cls._from_jd("tdb", jd, dut1, pole)


def _make_ut1(cls: "Type[Time]", jd: Any, *, dut1: Optional[float] = None,
               pole: Optional[Sequence[float]] = None) -> "Time":
    """Instants from UT1 Julian dates (days; float or array)."""
    return cls._from_jd("ut1", jd, dut1, pole)


def _make_tai(cls: "Type[Time]", jd: Any, *, dut1: Optional[float] = None,
               pole: Optional[Sequence[float]] = None) -> "Time":
    """Instants from TAI Julian dates (days; float or array)."""
    return cls._from_jd("tai", jd, dut1, pole)


def _zone_name(tz: Optional[str]) -> str:
    """The IANA name of a time zone name (None: UTC); ValueError for a zone
    the system's tz database does not hold."""
    if tz is None:
        return "UTC"
    if not isinstance(tz, str):
        raise ValueError(f"tz: expected a time zone name such as 'Europe/Oslo', got {tz!r}")
    return _core.zone_name(tz)


def _make_utc(cls: "Type[Time]", value: Any, *, dut1: Optional[float] = None,
               pole: Optional[Sequence[float]] = None, tz: Optional[str] = None) -> "Time":
    """Instants from UTC: an ISO 8601 string ("2026-12-20T21:00:00Z",
    "+01:00" offsets, a date alone meaning 0h, 23:59:60 in a leap
    second, years -4712 to 9999, at most 64 characters, also "now" and
    "tt:2460000.5"-style Julian dates), a sequence or array of such
    strings, a datetime, a numpy datetime64 array (leap seconds not
    counted, as numpy counts none), or UTC Julian dates as floats.

    tz : the time zone of clock times given without an offset (text
        without "Z" or "+hh:mm", naive datetimes, datetime64 values): an
        IANA name of the system's tz database ("Europe/Oslo"), "UTC" or
        "local" (the system's TZ); None means UTC.  A clock time skipped
        when daylight saving begins raises ValueError; one that occurs
        twice when it ends is taken at its earlier occurrence."""
    alm = almanac()
    zone = _zone_name(tz)
    if isinstance(value, str):
        value = [value]
        scalar = True
    else:
        scalar = False
    if isinstance(value, (_dt.datetime, _dt.date)):
        value = np.asarray([value])
        scalar = True
    arr = np.asarray(value)
    if arr.dtype.kind == "M" and zone != "UTC":
        # Clock times of the zone: read as text, each with its own offset.
        arr = np.datetime_as_string(arr.astype("datetime64[us]"))
    if arr.dtype.kind == "M":
        jd = _datetime64_to_utc_jd(arr)
        t = cls._from_jd("utc", jd, dut1, pole)
    elif arr.dtype.kind in "US" or arr.dtype == object:
        flat = []
        for v in arr.ravel():
            if isinstance(v, _dt.datetime):
                if v.tzinfo is not None:
                    v = v.astimezone(_dt.timezone.utc).replace(tzinfo=None)
                    flat.append(v.isoformat() + "Z")
                else:  # a clock time of the zone
                    flat.append(v.isoformat())
            elif isinstance(v, _dt.date):
                flat.append(v.isoformat())
            elif isinstance(v, (str, np.str_)):
                flat.append(str(v))
            else:
                raise ValueError(f"Time.utc: cannot read {v!r} as a date")
        scales, jds = alm.parse_dates(flat, zone)
        jds = jds.reshape(arr.shape)
        scales = scales.reshape(arr.shape)
        if (scales == scales.flat[0]).all():
            name = [k for k, v in SCALES.items() if v == scales.flat[0]][0]
            t = cls._from_jd(name, jds, dut1, pole)
        else:
            parts = [cls._from_jd([k for k, v in SCALES.items() if v == s][0], j, dut1, pole)
                     for s, j in zip(scales.ravel(), jds.ravel())]
            cols = {k: np.array([p._d[k] for p in parts]).reshape(arr.shape)
                    for k in parts[0]._d}
            t = cls(cols, arr.shape)
    elif arr.dtype.kind in "fiu":
        t = cls._from_jd("utc", arr, dut1, pole)
    else:
        raise ValueError(f"Time.utc: cannot read values of type {arr.dtype} as dates")
    if scalar:
        return cls({k: v.reshape(()) for k, v in t._d.items()}, ())
    return t


class _Scale:
    """On the class, the constructor from dates in a scale (Time.tt(jd));
    on an instance, its Julian dates in that scale (t.tt)."""

    def __init__(self, name: str, make: Callable[..., "Time"]) -> None:
        self.name, self.make = name, make
        self.__doc__ = make.__doc__

    @overload
    def __get__(self, obj: None, cls: "Type[Time]") -> Callable[..., "Time"]: ...

    @overload
    def __get__(self, obj: "Time", cls: "Type[Time]") -> np.ndarray: ...

    def __get__(self, obj: Optional["Time"], cls: "Type[Time]") -> Any:
        if obj is None:
            make = self.make

            def constructor(*args: Any, **kwargs: Any) -> "Time":
                return make(cls, *args, **kwargs)

            constructor.__name__ = self.name
            constructor.__qualname__ = f"Time.{self.name}"
            constructor.__doc__ = make.__doc__
            return constructor
        return obj._d[self.name]


class Time:
    """Instants in every time scale (arrays of any shape, or scalars).

    Build one with a constructor for the scale the dates are in:
    ``Time.utc("2026-12-20T21:00:00Z")``, ``Time.utc(numpy_datetime64_array)``,
    ``Time.tt(2460000.5)``, ``Time.tdb(jd)``, ``Time.ut1(jd)``, ``Time.tai(jd)``.

    Attributes (numpy arrays of the instants' shape)
    -------------------------------------------------
    utc, tai, tt, tdb, ut1 : Julian dates (days) in each scale.
    jd_tt_low, jd_ut1_low : what the doubles tt and ut1 drop of the dates
        (days, within a few ulp of them; 0 for dates given as TT and on a
        leap second's day): TT is tt + jd_tt_low.  Under model="iau2006"
        the places take TT in these two parts, as the program does (a
        double holds a date of this era to within 20 microseconds, 0.3 mas
        of the Earth's turn).
    delta_t : TT - UT1, seconds.
    tt_minus_utc, tai_minus_utc, ut1_minus_utc, tdb_minus_tt : seconds.
    pole_x, pole_y : polar motion, arcseconds.
    cel_pole_dx, cel_pole_dy : the celestial-pole offsets dX, dY of the
        Earth orientation data (offsets from the IAU 2006/2000A model),
        arcseconds; zero outside the data.  The places apply them under
        model="iau2006".
    dut1_source, pole_source : 0 from the Earth orientation data, 1
        without data (UT1 - UTC estimated from the leap seconds' dates or
        the Delta T model, pole zero), 2 given by the caller, 3 held: after
        the data's last day, that day's values (the pole), 4 predicted:
        after the data's last day, UT1 - UTC from the data's last year
        (see the README's "Time data").
    """

    __slots__ = ("_d", "shape")

    def __init__(self, columns: dict, shape: tuple):
        self._d = columns
        self.shape = shape

    # -- constructors -------------------------------------------------
    @classmethod
    def _from_jd(cls, scale: str, jd: Any, dut1: Optional[float] = None,
                 pole: Optional[Sequence[float]] = None, threads: int = 1) -> "Time":
        arr = np.asarray(jd, dtype=float)
        if not np.isfinite(arr).all():
            raise ValueError(f"Time.{scale}: the Julian dates must be finite numbers")
        px, py = (np.nan, np.nan) if pole is None else (float(pole[0]), float(pole[1]))
        d = almanac().instants(SCALES[scale], np.ascontiguousarray(arr.ravel()),
                               np.nan if dut1 is None else float(dut1), px, py, threads)
        message = d.pop("message")
        if (d["status"] != 0).any():
            raise ValueError(f"Time.{scale}: {message}")
        if message:
            warnings.warn(message, DataWarning, stacklevel=3)
        if dut1 is None:
            _warn_data(d)
        cols = {k: v.reshape(arr.shape) for k, v in d.items()}
        return cls(cols, arr.shape)

    @staticmethod
    def _columns(t: Any, earth_orientation: bool = True, threads: int = 1,
                 pole_only: bool = False) -> Tuple[np.ndarray, ...]:
        """(tt, delta_t, pole_x, pole_y, cel_pole_dx, cel_pole_dy) arrays of a
        Time (or of anything with its tt, delta_t, pole_x and pole_y) or of
        TT Julian dates, whose TT - UT1, pole and celestial-pole offsets come
        from the almanac when earth_orientation, on `threads` threads;
        otherwise NaN and zeros, for the places that use none of them.
        pole_only: of TT dates only the celestial-pole offsets are wanted
        (the geocentric places under iau2006): the almanac forms them alone,
        with the same values, and TT - UT1 is NaN and the pole zero."""
        if hasattr(t, "tt") and hasattr(t, "delta_t"):
            tt = np.asarray(t.tt, float)
            dx = getattr(t, "cel_pole_dx", None)
            dy = getattr(t, "cel_pole_dy", None)
            return (tt, np.asarray(t.delta_t, float), np.asarray(t.pole_x, float),
                    np.asarray(t.pole_y, float),
                    np.zeros(tt.shape) if dx is None else np.asarray(dx, float),
                    np.zeros(tt.shape) if dy is None else np.asarray(dy, float))
        tt = np.asarray(t, dtype=float)
        if earth_orientation:
            if not np.isfinite(tt).all():
                raise ValueError("the dates must be finite TT Julian dates")
            if pole_only:
                flat = np.ascontiguousarray(tt.ravel())
                dx, dy, _src = almanac().cel_pole_tt(flat, threads)
                zero = np.zeros(tt.shape)
                return (tt, np.full(tt.shape, np.nan), zero, zero, dx.reshape(tt.shape),
                        dy.reshape(tt.shape))
            tm = Time._from_jd("tt", tt, threads=threads)
            return tt, tm.delta_t, tm.pole_x, tm.pole_y, tm.cel_pole_dx, tm.cel_pole_dy
        nan = np.full(tt.shape, np.nan)
        zero = np.zeros(tt.shape)
        return tt, nan, zero, zero, zero, zero

    @staticmethod
    def _tt_low(t: Any, two_part: bool, shape: tuple) -> Optional[np.ndarray]:
        """The parts of the TT dates of a Time (or of anything with its
        jd_tt_low) that its doubles tt drop (flat, as many as `shape`
        holds), for the library's two-part places: under iau2006 (two_part)
        they reach the Earth's rotation, 0.3 mas in the 20 microseconds a
        double of this era may drop.  None under the classic model, which
        takes the one double, and for dates given as TT Julian dates (which
        have no more than their doubles)."""
        low = getattr(t, "jd_tt_low", None) if two_part else None
        if low is None:
            return None
        return np.ascontiguousarray(np.broadcast_to(np.asarray(low, float), shape),
                                    dtype=float).ravel()

    @classmethod
    def now(cls) -> "Time":
        """The current instant (the system clock, UTC)."""
        return _make_utc(cls, "now")

    tt = _Scale("tt", _make_tt)
    tdb = _Scale("tdb", _make_tdb)
    ut1 = _Scale("ut1", _make_ut1)
    tai = _Scale("tai", _make_tai)
    utc = _Scale("utc", _make_utc)

    # -- access ---------------------------------------------------------
    def __getattr__(self, name: str) -> np.ndarray:
        try:
            return self._d[name]
        except KeyError:
            raise AttributeError(name) from None

    def utc_iso(self, decimals: int = 3) -> np.ndarray:
        """The UTC instants as ISO 8601 strings ("2016-12-31T23:59:60.500Z"
        inside a leap second), with `decimals` (0 to 6) digits of seconds: a
        str for a scalar Time, an object array otherwise."""
        if not 0 <= decimals <= 6:
            raise ValueError("utc_iso: decimals must be 0 to 6")
        flat = almanac().format_utc(np.ascontiguousarray(self.utc.ravel()), decimals)
        if self.shape == ():
            return flat[0]
        return np.array(flat, dtype=object).reshape(self.shape)

    def local_iso(self, tz: Optional[str] = "local", decimals: int = 3) -> np.ndarray:
        """The instants as clock times of a time zone with their offsets,
        ISO 8601 ("2026-12-21T23:00:00.000+01:00"; a leap second prints as
        :60 in the minute it falls in there): tz an IANA name of the
        system's tz database, "UTC" or "local" (the system's TZ).  A str
        for a scalar Time, an object array otherwise."""
        if not 0 <= decimals <= 6:
            raise ValueError("local_iso: decimals must be 0 to 6")
        zone = _zone_name(tz)
        jd = np.ascontiguousarray(self.utc.ravel(), float)
        flat = almanac().format_offset(jd, _core.zone_offsets(zone, jd), decimals)
        if self.shape == ():
            return flat[0]
        return np.array(flat, dtype=object).reshape(self.shape)

    def __len__(self) -> int:
        if not self.shape:
            raise TypeError("a scalar Time has no length")
        return self.shape[0]

    def __getitem__(self, index) -> "Time":
        cols = {k: np.asarray(v[index]) for k, v in self._d.items()}
        return Time(cols, cols["tt"].shape)

    def __repr__(self) -> str:
        if self.shape == ():
            return f"Time(utc={self.utc_iso()!s}, tt={float(self.tt):.9f})"
        return f"Time(shape={self.shape}, tt={self.tt!r})"
