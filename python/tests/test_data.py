"""velkar.data and velkar.DataWarning: the tables in use, the update from a
server on the loopback address, and the warnings a result's time data
deserve (once per cause)."""

import http.server
import os
import threading
import warnings

import pytest

import velkar
from velkar import _time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FINALS = open(os.path.join(ROOT, "tests", "data", "finals2000A_2016-04-30.txt"), "rb").read()


def _leap_table(expiry_ntp):
    lines = open(os.path.join(ROOT, "data", "leap-seconds.list")).read().splitlines(True)
    return "".join(f"#@\t{expiry_ntp}\n" if l.startswith("#@") else l
                   for l in lines if not l.startswith("#h")).encode()


LEAP_2100 = _leap_table(6311433600)


class _Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        body = {"/finals2000A.all": FINALS, "/leap-seconds.list": LEAP_2100,
                "/garbled": b"<html>Service unavailable</html>\n" * 20}.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


@pytest.fixture
def user_folder(tmp_path, monkeypatch):
    """An empty user data folder, and the almanac opened afresh around the test."""
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path))
    monkeypatch.delenv("VELKAR_LEAP_SECONDS", raising=False)
    monkeypatch.delenv("VELKAR_EOP", raising=False)
    _time.reset_almanac()
    yield tmp_path / "velkar"
    _time.reset_almanac()


@pytest.fixture
def server():
    s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
    threading.Thread(target=s.serve_forever, daemon=True).start()
    yield f"http://127.0.0.1:{s.server_address[1]}"
    s.shutdown()
    s.server_close()


def test_status_lists_the_tables_and_marks_the_one_in_use(user_folder):
    tables = velkar.data.status()
    leaps = [t for t in tables if t["kind"] == "leap_seconds"]
    assert sum(t["in_use"] for t in leaps) == 1
    builtin = [t for t in leaps if t["place"] == "built-in"][0]
    assert str(builtin["expires"]) == "2027-06-28" and builtin["path"] is None
    in_use = max((t for t in leaps if t["problem"] is None), key=lambda t: t["expires"])
    assert in_use["in_use"]
    assert velkar.data.user_data_folder() == str(user_folder)


def test_update_is_taken_up_and_a_bad_download_changes_nothing(user_folder, server):
    written = velkar.data.update(server + "/finals2000A.all", server + "/leap-seconds.list",
                                 connect_timeout=2, timeout=10)
    leap = str(user_folder / "leap-seconds.list")
    assert written == {"earth_orientation": str(user_folder / "finals2000A.all"),
                       "leap_seconds": leap}
    assert velkar.almanac().sources()["leap_path"] == leap  # expires 2100: the freshest
    for eop, words, error in (("/missing", "HTTP 404", OSError),
                              ("/garbled", "not a sound", ValueError)):
        with pytest.raises(error, match=words):
            velkar.data.update(server + eop, server + "/leap-seconds.list", timeout=10)
        assert (user_folder / "finals2000A.all").read_bytes() == FINALS
    assert sorted(os.listdir(user_folder)) == ["finals2000A.all", "leap-seconds.list"]


def test_data_warning_once_per_cause(user_folder):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        velkar.Time.utc("2020-01-01")                    # inside the data: nothing
        assert not [w for w in caught if issubclass(w.category, velkar.DataWarning)]
        velkar.Time.utc(["2026-12-22", "2026-12-23"])    # predicted
        velkar.Time.utc("2026-12-24")                    # the same cause: no second warning
        velkar.Time.utc("2028-01-01")                    # past the table's expiry
    data = [str(w.message) for w in caught if issubclass(w.category, velkar.DataWarning)]
    assert issubclass(velkar.DataWarning, UserWarning)
    assert sum("predicted" in m for m in data) == 1
    assert sum("past the leap-second table's expiry" in m for m in data) >= 1
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        velkar.Time.utc("2026-12-22", dut1=0.4)          # the caller's value: no warning
    assert not [w for w in caught if issubclass(w.category, velkar.DataWarning)]
