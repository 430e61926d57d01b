"""Exceptions of the velkar package."""


class EphemerisRangeError(ValueError):
    """A date lies outside the span of the ephemeris file.

    The message names the date and the span the file covers.  A subclass of
    ValueError, so that code catching bad arguments also catches it.
    """


class DataWarning(UserWarning):
    """A result rests on time data that is not measured for its date.

    Given once per cause: UT1 - UTC predicted past the Earth orientation
    data, estimated without data (from the leap seconds' dates, or the
    Delta T model), or a date past the leap-second table's expiry (TAI -
    UTC then keeps its last value).  ``velkar.data.update()`` fetches
    current files; ``velkar.data.status()`` shows what is in use.
    """
