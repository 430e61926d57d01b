"""Writing files so that none is ever lost.

Every file the project's scripts write goes through write_file (or, for a
file that is built in several steps, through a TempOutput): the content
goes to a new temporary file in the output's folder, is flushed to disk,
and only then renamed over the output, so that a failure at any point
leaves the output as it was and removes only the temporary file.  An
output that exists and is not a regular file (a device, a FIFO, a folder),
or that is the same file as one of the inputs (same device and inode, hard
links included), is refused before anything is written.  A symbolic link
as the output is followed: the file it names is replaced.
"""

import os
import stat
import sys
import tempfile


def _resolve(path):
    return os.path.realpath(path) if os.path.islink(path) else path


def check_output(path, inputs=()):
    """Raises SystemExit with a message when path may not be written."""
    path = _resolve(path)
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return
    if not stat.S_ISREG(st.st_mode):
        sys.exit("%s: not a regular file; nothing written" % path)
    for src in inputs:
        try:
            si = os.stat(src)
        except FileNotFoundError:
            continue
        if (si.st_dev, si.st_ino) == (st.st_dev, st.st_ino):
            sys.exit("%s: the same file as the input %s (same device and inode); "
                     "nothing written" % (path, src))


class TempOutput:
    """A temporary file beside path, renamed over it by commit().

    with TempOutput(out, inputs=[src]) as t:
        build(t.path)       # write, reopen, append: all on t.path
        t.commit()          # flushed, renamed into place
    Leaving the block without commit() (or by an exception) removes the
    temporary file and leaves out as it was."""

    def __init__(self, path, inputs=()):
        check_output(path, inputs)
        self.target = _resolve(path)
        folder = os.path.dirname(os.path.abspath(self.target))
        fd, self.path = tempfile.mkstemp(
            prefix="." + os.path.basename(self.target) + ".", suffix=".tmp", dir=folder)
        os.close(fd)
        self.done = False

    def __enter__(self):
        return self

    def commit(self):
        with open(self.path, "rb+") as f:
            f.flush()
            os.fsync(f.fileno())
        try:
            mode = stat.S_IMODE(os.stat(self.target).st_mode)
        except FileNotFoundError:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.chmod(self.path, mode)
        os.replace(self.path, self.target)
        self.done = True
        d = os.open(os.path.dirname(os.path.abspath(self.target)), os.O_RDONLY)
        try:
            os.fsync(d)
        finally:
            os.close(d)

    def __exit__(self, *exc):
        if not self.done:
            try:
                os.unlink(self.path)
            except FileNotFoundError:
                pass
        return False


def write_file(path, data, inputs=()):
    """Writes data (bytes or str) to path through a temporary file."""
    with TempOutput(path, inputs) as t:
        with open(t.path, "wb" if isinstance(data, (bytes, bytearray)) else "w") as f:
            f.write(data)
        t.commit()
