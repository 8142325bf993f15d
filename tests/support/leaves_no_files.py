#!/usr/bin/env python3
"""Runs programs with TMPDIR pointing at a fresh, empty folder and fails if any of them fails, makes
nothing there (it ignored TMPDIR) or leaves anything there once it has ended.

What a program makes in the folder is read from the kernel's inotify queue after it has ended, so a
folder made and removed again within the run is seen however briefly it lived.

usage: leaves_no_files.py PROGRAM [ARGUMENTS...] [--- PROGRAM [ARGUMENTS...]]...
"""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile

IN_CREATE = 0x100
IN_MOVED_TO = 0x80


class CreationWatch:
    """The names made in (or moved into) a folder since the last call of made()."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, os.fsencode(folder), IN_CREATE | IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify: " + os.strerror(ctypes.get_errno()))

    def made(self):
        names = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return names
            offset = 0
            while offset < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, offset)
                offset += 16
                names.append(os.fsdecode(data[offset:offset + length].rstrip(b"\0")))
                offset += length


def main(arguments):
    programs = [[]]
    for argument in arguments:
        if argument == "---":
            programs.append([])
        else:
            programs[-1].append(argument)
    programs = [p for p in programs if p]
    if not programs:
        print(__doc__, file=sys.stderr)
        return 2

    failures = []
    folder = tempfile.mkdtemp(prefix="nacre-leftovers-")
    try:
        watch = CreationWatch(folder)
        environment = dict(os.environ, TMPDIR=folder)
        for program in programs:
            result = subprocess.run(program, env=environment)
            if result.returncode != 0:
                failures.append("%s ended with %d" % (" ".join(program), result.returncode))
            made = watch.made()
            print("%s made in TMPDIR: %s" % (os.path.basename(program[0]), " ".join(made) or "nothing"))
            if not made:
                failures.append("%s made nothing in TMPDIR: it keeps its files elsewhere" % " ".join(program))
            left = sorted(os.listdir(folder))
            if left:
                failures.append("%s left in TMPDIR: %s" % (" ".join(program), " ".join(left)))
                # What the next program leaves is told apart from this one's.
                for name in left:
                    path = os.path.join(folder, name)
                    if os.path.isdir(path) and not os.path.islink(path):
                        shutil.rmtree(path)
                    else:
                        os.remove(path)
    finally:
        shutil.rmtree(folder)

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
