"""The installed package carries its libraries and data and works from any
folder, with no configuration."""

import os
import re
import subprocess
import sys
from importlib import metadata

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



def test_first_calls_of_a_process():
    # The first call into the library in a fresh process (and in each new
    # thread) initialises its per-thread caches: it must compute at the
    # date asked for, as later calls do.
    code = ("import numpy as np, velkar\n"
            "from concurrent.futures import ThreadPoolExecutor\n"
            "f = lambda jd: velkar.lib.earthtilt(jd)[0]\n"
            "first = f(2433282.5)\n"
            "with ThreadPoolExecutor(2) as p: other = list(p.map(f, [2440000.5, 2460000.5]))\n"
            "print(repr(first), repr(other[0]), repr(other[1]))\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True).stdout.split()
    again = [velkar.lib.earthtilt(jd)[0] for jd in (2433282.5, 2440000.5, 2460000.5)]
    assert [float(x) for x in out] == again


def test_one_version():
    # The package's metadata (setup.py reads CMakeLists.txt) and the
    # library it carries (CMake compiles the same number in) agree.
    assert velkar.__version__ == metadata.version("velkar") == velkar._core.version()
    assert re.fullmatch(r"\d+\.\d+\.\d+", velkar.__version__)
