"""The scripts' file writer: outputs that may not be written are refused,
and a failed write leaves the output and its folder as they were.

Runs under pytest, or alone (python3 test_safe_write.py)."""

import contextlib
import os
import shutil
import stat
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "scripts"))
from safe_write import TempOutput, write_file  # noqa: E402


@contextlib.contextmanager
def _folder():
    """A fresh folder, made current, holding the input "in"; removed after."""
    d = tempfile.mkdtemp(prefix="velkar_safe_write_")
    old = os.getcwd()
    os.chdir(d)
    try:
        with open("in", "w") as f:
            f.write("input")
        yield d
    finally:
        os.chdir(old)
        shutil.rmtree(d)


def test_refuses_the_input_hard_links_and_non_regular_outputs():
    with _folder():
        os.link("in", "hard")
        os.mkfifo("fifo")
        os.mkdir("dir")
        for out, phrase in [("in", "the same file as the input in"),
                            ("hard", "the same file as the input in"),
                            ("fifo", "not a regular file"),
                            ("dir", "not a regular file"),
                            ("/dev/null", "not a regular file")]:
            try:
                write_file(out, "x", inputs=["in"])
            except SystemExit as e:
                assert phrase in str(e), (out, str(e))
            else:
                raise AssertionError("%s was written" % out)
        assert open("in").read() == "input"
        assert sorted(os.listdir(".")) == ["dir", "fifo", "hard", "in"]


def test_a_failed_write_leaves_the_output_and_a_good_one_keeps_its_mode():
    with _folder():
        with open("out", "w") as f:
            f.write("keep")
        os.chmod("out", 0o640)
        try:
            with TempOutput("out") as t:
                with open(t.path, "w") as f:
                    f.write("half")
                raise RuntimeError("failed half way")
        except RuntimeError:
            pass
        assert open("out").read() == "keep"
        assert sorted(os.listdir(".")) == ["in", "out"]
        write_file("out", b"new")
        assert open("out").read() == "new"
        assert stat.S_IMODE(os.stat("out").st_mode) == 0o640
        os.symlink("out", "link")
        write_file("link", "through the link")
        assert os.path.islink("link") and open("out").read() == "through the link"
        assert sorted(os.listdir(".")) == ["in", "link", "out"]


if __name__ == "__main__":
    for name, fn in sorted(globals().items()):
        if name.startswith("test_"):
            fn()
    print("2 passed, 0 failed")
