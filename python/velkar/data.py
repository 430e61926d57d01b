"""The time data in use, and fetching current data.

The leap-second table and the Earth orientation file are chosen by the
almanac library that the velkar program uses, by the same rules: of the
leap-second tables found (VELKAR_LEAP_SECONDS, the user's data folder
``$XDG_DATA_HOME/velkar`` else ``~/.local/share/velkar``, the installed
data, the system's tzdata, the built-in copy) the one with the latest
expiry; of the Earth orientation files (VELKAR_EOP, the user's
finals2000A.all, the copy bundled with the package) the one reaching
furthest.

``status()`` lists them; ``update()`` fetches the IERS Rapid Service's
finals2000A.all and the IERS leap-seconds.list into the user's data
folder, as ``velkar data update`` does.
"""

from __future__ import annotations

import datetime as _dt
from typing import Dict, List, Optional

from . import _core
from . import _time

__all__ = ["status", "update", "user_data_folder", "EOP_URL", "LEAP_SECONDS_URL"]

_EOP, _LEAP = 1, 0
_MJD_ZERO = 2400000.5
_UNIX_EPOCH_JD = 2440587.5

#: The addresses fetched by default (VELKAR_EOP_URL and
#: VELKAR_LEAP_SECONDS_URL, when set, take their place).
EOP_URL: str = "https://datacenter.iers.org/data/9/finals2000A.all"
LEAP_SECONDS_URL: str = "https://hpiers.obspm.fr/iers/bul/bulc/ntp/leap-seconds.list"


def _day(jd: float) -> Optional[_dt.date]:
    if not jd:
        return None
    return (_dt.datetime(1970, 1, 1) + _dt.timedelta(days=jd - _UNIX_EPOCH_JD)).date()


def user_data_folder() -> Optional[str]:
    """The folder ``update()`` writes to and the lookup reads first:
    ``$XDG_DATA_HOME/velkar``, else ``~/.local/share/velkar``; None when
    neither variable is set."""
    return _core.user_data_dir()


def status() -> List[Dict]:
    """Every leap-second table and Earth orientation file found, in the
    lookup's order, as dictionaries:

    kind : "leap_seconds" or "earth_orientation"
    place : "environment", "user", "installed", "system" or "built-in"
    path : the file (None for the built-in table)
    in_use : True for the table the default lookup takes
    problem : why the file cannot be used, or None
    expires, updated : (leap-second tables) dates, or None when not stated
    first_day, last_day, format : (Earth orientation files) the data's span
        and its form ("C04" or "finals2000A")
    age_days : days since the table's last update (leap seconds) or since
        the data's last day (Earth orientation)

    Raises ValueError when VELKAR_LEAP_SECONDS or VELKAR_EOP names a file
    that cannot be used.  Works offline.
    """
    today = _dt.datetime.now(_dt.timezone.utc).date()
    out = []
    for t in _core.data_tables():
        d = {k: t[k] for k in ("kind", "place", "path", "in_use", "problem")}
        if t["problem"] is None:
            if t["kind"] == "leap_seconds":
                d["expires"] = _day(t["expiry_jd"])
                d["updated"] = _day(t["updated_jd"])
                d["age_days"] = (today - d["updated"]).days if d["updated"] else None
            else:
                d["format"] = t["eop_format"]
                d["first_day"] = _day(t["first_mjd"] + _MJD_ZERO)
                d["last_day"] = _day(t["last_mjd"] + _MJD_ZERO)
                d["age_days"] = (today - d["last_day"]).days
        out.append(d)
    return out


def update(url_eop: Optional[str] = None, url_leap_seconds: Optional[str] = None, *,
           folder: Optional[str] = None, connect_timeout: float = 20.0,
           timeout: float = 300.0) -> Dict[str, str]:
    """Fetches finals2000A.all and leap-seconds.list into the user's data
    folder (or ``folder``), each replacing the old file only when it
    arrived whole and reads as sound (every line in form, dates increasing,
    values in range; the leap-second table not expired).  Both are tried;
    returns {"earth_orientation": path, "leap_seconds": path}.  Raises
    OSError (no answer within the timeouts, in seconds; an HTTP error; a
    transfer cut short) or ValueError (a garbled download), naming the
    address and the fault, after trying both; the old files then stay in
    use.  The almanac that Time uses is opened again afterwards, so later
    results take the new files.
    """
    written: Dict[str, str] = {}
    errors = []
    for key, kind, url in (("earth_orientation", _EOP, url_eop),
                           ("leap_seconds", _LEAP, url_leap_seconds)):
        try:
            written[key] = _core.data_update(kind, url or "", folder or "",
                                             float(connect_timeout), float(timeout))
        except (OSError, ValueError) as e:
            errors.append(e)
    _time.reset_almanac()
    if errors:
        text = "; ".join(str(e) for e in errors) + " (the data already there stay in use)"
        if any(isinstance(e, OSError) for e in errors):
            raise OSError(text)
        raise ValueError(text)
    return written


