"""Build of the velkar Python package.

    python3 -m pip install --no-build-isolation .

The compiled module (velkar._core) and the C++ libraries it uses are built
with CMake in build/python (kept between builds, so a second install only
rebuilds what changed); the module, the shared libraries and the bundled
ephemeris data/de405.bin are copied into the package, the libraries found
beside the module through an $ORIGIN run path.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

ROOT = os.path.dirname(os.path.abspath(__file__))
CMAKE_BUILD = os.environ.get("VELKAR_PYTHON_BUILD_DIR", os.path.join(ROOT, "build", "python"))
# The shared libraries the module needs, under the names it asks for.
LIBRARIES = [("libvelkar.so.0", ""), ("libvelkar_ephem.so.0", "host"),
             ("libvelkar_almanac.so.0", "host")]


def project_version():
    """The version of the CMake project (the top-level CMakeLists.txt), the
    one place the version is written; the library reports it too."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        found = re.search(r"project\(\s*velkar\s+VERSION\s+([0-9.]+)", f.read())
    if found is None:
        raise RuntimeError("velkar: no project(velkar VERSION ...) in CMakeLists.txt")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        jobs = os.environ.get("VELKAR_PYTHON_JOBS", "8")
        extra = []
        try:  # pybind11's CMake files, where its Python module says they are
            import pybind11

            extra.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:
            pass
        subprocess.check_call([
            "cmake", "-S", ROOT, "-B", CMAKE_BUILD,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DVELKAR_BUILD_PYTHON=ON",
            "-DVELKAR_BUILD_TESTS=OFF", "-DVELKAR_BUILD_BENCH=OFF",
            "-DVELKAR_BUILD_EXAMPLES=OFF",
            "-DPython_EXECUTABLE=" + sys.executable,
            # Every library finds the others in its own folder.
            "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON",
            "-DCMAKE_INSTALL_RPATH=$ORIGIN",
        ] + extra)
        subprocess.check_call(["cmake", "--build", CMAKE_BUILD, "-j", jobs,
                               "--target", "velkar_python"])
        target = self.get_ext_fullpath(ext.name)
        pkg_dir = os.path.dirname(target)
        os.makedirs(pkg_dir, exist_ok=True)
        built = [f for f in os.listdir(os.path.join(CMAKE_BUILD, "python"))
                 if f.startswith("_core") and f.endswith(".so")]
        if len(built) != 1:
            raise RuntimeError("velkar: the compiled module was not built (%s)" % built)
        shutil.copyfile(os.path.join(CMAKE_BUILD, "python", built[0]), target)
        for name, sub in LIBRARIES:
            src = os.path.join(CMAKE_BUILD, sub, name)
            if os.path.exists(src):
                # The real file under its SONAME (copyfile follows links).
                shutil.copyfile(src, os.path.join(pkg_dir, name))


class BuildPyWithData(build_py):
    def run(self):
        super().run()
        data_dir = os.path.join(self.build_lib, "velkar", "data")
        os.makedirs(data_dir, exist_ok=True)
        for name in ("de405.bin", "README.md"):
            shutil.copyfile(os.path.join(ROOT, "data", name), os.path.join(data_dir, name))
        # The almanac library's data (Earth orientation, leap seconds), when
        # the source tree has them.
        for name in os.listdir(os.path.join(ROOT, "data")):
            if name not in ("de405.bin", "README.md"):
                src = os.path.join(ROOT, "data", name)
                if os.path.isfile(src):
                    shutil.copyfile(src, os.path.join(data_dir, name))


setup(
    name="velkar",
    version=project_version(),
    description="Positional astronomy on numpy arrays: apparent places of stars and planets, "
                "time scales, risings and settings, charts and Dask catalogs",
    packages=["velkar"],
    package_dir={"": "python"},
    package_data={"velkar": ["py.typed", "_core.pyi"]},
    ext_modules=[Extension("velkar._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "build_py": BuildPyWithData},
    python_requires=">=3.9",
    install_requires=["numpy"],
    zip_safe=False,
)
