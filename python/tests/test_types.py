"""The package's type hints hold together: mypy finds no error in it."""

import os
import shutil
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


@pytest.mark.skipif(shutil.which("mypy") is None, reason="mypy is not installed")
def test_mypy_finds_no_error(tmp_path):
    # The configuration (files, and the libraries without type information)
    # is in pyproject.toml at the repository's root.
    r = subprocess.run([sys.executable, "-m", "mypy", "--cache-dir", str(tmp_path)], cwd=ROOT,
                       capture_output=True, text=True)
    if "No module named mypy" in r.stderr:
        r = subprocess.run(["mypy", "--cache-dir", str(tmp_path)], cwd=ROOT,
                           capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
