"""Exceptions of the velkar package."""


class EphemerisRangeError(ValueError):
    """A date lies outside the span of the ephemeris file.

    The message names the date and the span the file covers.  A subclass of
    ValueError, so that code catching bad arguments also catches it.
    """
