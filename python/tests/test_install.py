"""The installed package carries its libraries and data and works from any
folder, with no configuration."""

import os
import subprocess
import sys

import velkar


def test_package_is_self_contained(tmp_path):
    pkg = os.path.dirname(velkar.__file__)
    for name in ("libvelkar.so.0", "libvelkar_ephem.so.0", "data/de405.bin"):
        assert os.path.exists(os.path.join(pkg, name)), name
    code = ("import velkar, os\n"
            "p = velkar.Ephemeris().planet('mars', 2460000.5)\n"
            "maps = open('/proc/self/maps').read()\n"
            "libs = {l.split()[-1] for l in maps.splitlines() if 'libvelkar' in l}\n"
            "print(repr(p.ra_hours), sorted(os.path.dirname(l) for l in libs))\n")
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("VELKAR_") and k not in ("LD_LIBRARY_PATH", "PYTHONPATH")}
    out = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env,
                         capture_output=True, text=True, check=True).stdout.split(" ", 1)
    assert float(out[0]) == velkar.Ephemeris().planet("mars", 2460000.5).ra_hours
    # Every velkar library in the process is the package's own copy.
    assert set(eval(out[1])) == {pkg}

